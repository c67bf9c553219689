// Arguments through a real cmd: a batch file writes the %~1 it got to a file, and the bytes are compared
// with the argument; a program run by cmd compares its own argument vector.
#include <algorithm>
#include <cstdio>

#include "check.h"
#include "sys/wide_windows.h"
#include "term/term.h"

using namespace kiln;
using namespace kiln::wintest;

namespace {

// Folder names as users have them, and what cmd would read as its own.
const std::vector<std::string> names = {
    "C:\\Games\\R&D",
    "AT&T Games",
    "a|b",
    "x<y>z",
    "caret^",
    "(x86)",
    "C:\\Program Files (x86)\\Zorbo",
    "a,b",
    "a;b",
    "a=b",
    "Hey!",
    "100%",
    "%PATH%",
    "%USERNAME%",
    "%KILN_UNSET%",
    "%PATH:a=b%",
    "50% & 50%",
    "C:\\dir\\",
    "C:\\My Games\\",
    "",
    "two  spaces",
    " lead",
    "Z\xc3\xb6rbo Rodi",
    "^&^|",
    "&calc",
    "a\\\\b",
    "%%",
    "!PATH!",
    "D:\\",
    "x ^ y",
};

// The batch file: the parameter, bracketed so that an empty one is kept, written by set, which prints a
// variable's value as it is.
const char* batch = "@echo off\r\nset \"KILN_SEEN=[%~1]\"\r\nset KILN_SEEN>\"%~dp0seen.txt\"\r\n";

std::string seenByBatch(const std::string& file) {
  std::string text = readFile(file);
  const std::string head = "KILN_SEEN=[", tail = "]\r\n";
  if (text.size() < head.size() + tail.size() || text.rfind(head, 0) != 0 ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
    return "(the batch file wrote " + text + ")";
  }
  return text.substr(head.size(), text.size() - head.size() - tail.size());
}

// Wine's cmd expands variables again in the text a parameter or variable gave (Windows does not): a
// %NAME% pair becomes the value, a lone % vanishes. No % can reach a batch file's %~1 under Wine, whatever
// the command line holds.
bool wineExpandsAgain(const std::string& arg) {
  return underWine() && arg.find('%') != std::string::npos;
}

// set writes the value in a code page of the system's, not in UTF-8: the argument in each of those.
std::vector<std::string> inCodePages(const std::string& utf8) {
  std::vector<std::string> forms = {utf8};
  std::wstring wide = sys::widen(utf8);
  for (UINT page : {GetACP(), GetOEMCP()}) {
    int n = WideCharToMultiByte(page, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(page, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    forms.push_back(out);
  }
  return forms;
}

}  // namespace

TEST_CASE("cmd: a batch file gets every argument as it is, through cmd /c, directly and under the console") {
  TempDir t;
  std::string script = t / "seen.cmd";
  writeFile(script, batch);
  int wineSkipped = 0;
  for (const std::string& name : names) {
    if (wineExpandsAgain(name)) {
      wineSkipped++;
      continue;
    }
    struct Route {
      const char* how;
      std::function<bool()> run;
    } routes[] = {
        {"cmd /c",
         [&] {
           auto done = term::Command{"cmd", {"/c", script, name}, {}, t.path()}.run();
           return done.ok() && done->exitCode == 0;
         }},
        {"the batch file itself",
         [&] {
           auto done = term::Command{script, {name}, {}, t.path()}.run();
           return done.ok() && done->exitCode == 0;
         }},
        {"cmd /c under the pseudo console",
         [&] {
           auto p = term::Start(t.path(), "cmd", {"/c", script, name});
           if (!p.ok()) {
             fail("cmd /c under the pseudo console did not start: " + p.error().text(), __FILE__, __LINE__);
             return false;
           }
           char buf[4096];
           for (;;) {
             Result<size_t> n = (*p)->Read(buf, sizeof buf);
             if (!n.ok() || *n == 0) break;
           }
           return (*p)->Wait() == 0;
         }},
    };
    for (Route& r : routes) {
      DeleteFileW(sys::widen(t / "seen.txt").c_str());
      CHECK(r.run());
      std::string seen = seenByBatch(t / "seen.txt");
      std::vector<std::string> forms = inCodePages(name);
      if (std::find(forms.begin(), forms.end(), seen) == forms.end())
        fail(std::string(r.how) + ": \"" + name + "\" arrived as \"" + seen + "\"", __FILE__, __LINE__);
    }
  }
  // The command line these get is checked by the program below, through the same cmd.
  if (wineSkipped > 0)
    std::printf("    (under Wine, %d names with a %% checked through a program only)\n", wineSkipped);
}

TEST_CASE("cmd: a program run by cmd gets every argument as it is") {
  TempDir t;
  std::vector<std::string> args = {"/c", childPath(), "argv", t / "seen.txt"};
  args.insert(args.end(), names.begin(), names.end());
  args.push_back("say \"hi\"");  // a program, unlike a batch file, can be given a double quote
  args.push_back("quote\\\"and backslash\\");
  auto done = term::Command{"cmd", args, {}, t.path()}.run();
  CHECK(done.ok() && done->exitCode == 0);
  std::string text = readFile(t / "seen.txt");
  std::vector<std::string> seen;
  size_t at = text.find('\n');
  for (size_t i = at == std::string::npos ? text.size() : at + 1; i < text.size();) {
    size_t colon = text.find(':', i);
    if (colon == std::string::npos) break;
    size_t len = std::stoul(text.substr(i, colon - i));
    seen.push_back(text.substr(colon + 1, len));
    i = colon + 1 + len + 1;
  }
  std::vector<std::string> want(args.begin() + 4, args.end());
  CHECK_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size() && i < seen.size(); i++) {
    if (seen[i] != want[i]) fail("\"" + want[i] + "\" arrived as \"" + seen[i] + "\"", __FILE__, __LINE__);
  }
}

TEST_CASE("cmd: what cannot be passed is refused before anything starts") {
  TempDir t;
  std::string script = t / "seen.cmd";
  writeFile(script, batch);
  auto broken = term::Command{"cmd", {"/c", script, "two\r\nlines & calc"}, {}, t.path()}.run();
  CHECK(!broken.ok());
  if (!broken.ok()) {
    CHECK_EQ(
        broken.error().text(),
        "cmd cannot be given \"two\r\nlines & calc\": it holds a line break, where cmd ends the command");
  }
  auto quoted = term::Start(t.path(), script, {"say \"hi\" & calc"});
  CHECK(!quoted.ok());
  if (!quoted.ok()) {
    CHECK_EQ(quoted.error().text(),
             "cmd cannot be given \"say \"hi\" & calc\": it holds a double quote, which a "
             "batch file cannot be given");
  }
  CHECK(!exists(t / "seen.txt"));
}
