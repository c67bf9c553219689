// The pseudo-console runner, Kill and Command, against the child program.
#include <memory>
#include <thread>

#include "check.h"
#include "sys/strings.h"
#include "sys/wide_windows.h"
#include "term/cmdline.h"
#include "term/term.h"

using namespace kiln;
using namespace kiln::wintest;

namespace {

// Everything the console printed, up to the end of output.
std::string readAll(term::Proc& p) {
  std::string out;
  char buf[4096];
  for (;;) {
    Result<size_t> n = p.Read(buf, sizeof buf);
    if (!n.ok()) {
      fail("read: " + n.error().text(), __FILE__, __LINE__);
      return out;
    }
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

// The arguments the child wrote with its "argv" mode, and its working folder.
struct Seen {
  std::string cwd;
  std::vector<std::string> args;
};
Seen seenArgs(const std::string& file) {
  Seen s;
  std::string text = readFile(file);
  size_t at = text.find('\n');
  if (at == std::string::npos || text.rfind("cwd=", 0) != 0) return s;
  s.cwd = text.substr(4, at - 4);
  for (size_t i = at + 1; i < text.size();) {
    size_t colon = text.find(':', i);
    if (colon == std::string::npos) break;
    size_t len = std::stoul(text.substr(i, colon - i));
    s.args.push_back(text.substr(colon + 1, len));
    i = colon + 1 + len + 1;
  }
  return s;
}

const std::vector<std::string> awkward = {
    "plain",      "",       "two words",           "tab\there",
    "say \"hi\"", "a\\\"b", "ends in backslash\\", "\\\\server\\share",
    "\\",         "\"",     "Z\xc3\xb6rbo Rodi",   "a\\\\b",
    "  ",
};

}  // namespace

TEST_CASE("Command: arguments reach the child as the same strings, in the given folder") {
  TempDir t;
  std::vector<std::string> args = {"argv", t / "seen.txt"};
  args.insert(args.end(), awkward.begin(), awkward.end());
  auto done = term::Command{childPath(), args, {}, t.path()}.run();
  CHECK(done.ok() && done->exitCode == 0);
  Seen s = seenArgs(t / "seen.txt");
  CHECK_EQ(s.cwd, t.path());
  CHECK(s.args == awkward);
}

TEST_CASE("Start: arguments reach the child as the same strings, in the given folder") {
  TempDir t;
  std::vector<std::string> args = {"argv", t / "seen.txt"};
  args.insert(args.end(), awkward.begin(), awkward.end());
  auto p = term::Start(t.path(), childPath(), args);
  CHECK(p.ok());
  if (!p.ok()) return;
  readAll(**p);
  CHECK_EQ((*p)->Wait(), 0u);
  Seen s = seenArgs(t / "seen.txt");
  CHECK_EQ(s.cwd, t.path());
  CHECK(s.args == awkward);
}

TEST_CASE("a program path with spaces is quoted") {
  TempDir t;
  std::string copy = t / "with space\\kiln child.exe";
  writeFile(t / "with space\\x", "");
  CHECK(CopyFileW(sys::widen(childPath()).c_str(), sys::widen(copy).c_str(), FALSE));
  auto done = term::Command{copy, {"argv", t / "seen.txt", "one"}, {}, {}}.run();
  CHECK(done.ok() && done->exitCode == 0);
  CHECK(seenArgs(t / "seen.txt").args == std::vector<std::string>{"one"});
}

TEST_CASE("exit codes come back unsigned") {
  for (uint32_t code : {0u, 3u, 0x80000001u, 0xfffffffeu}) {
    auto p = term::Start(programFolder(), childPath(), {"exit", std::to_string(code)});
    CHECK(p.ok());
    if (!p.ok()) continue;
    readAll(**p);
    CHECK_EQ((*p)->Wait(), code);
    CHECK_EQ((*p)->Wait(), code);  // again, at once
  }
  auto done = term::Command{childPath(), {"exit", "2147483649"}, {}, {}}.run();
  CHECK(done.ok() && done->exitCode == 2147483649u);
}

TEST_CASE("lookPath tries the program extensions on PATH") {
  ScopedEnv path("PATH", (programFolder() + ";C:\\nowhere").c_str());
  ScopedEnv ext("PATHEXT", ".COM;.EXE");
  auto found = term::lookPath("kiln_child");
  CHECK(found.ok());
  if (found.ok()) CHECK_EQ(*found, childPath());
  CHECK_EQ(term::lookPath("kiln-nope").error().text(),
           "exec: \"kiln-nope\": executable file not found in %PATH%");
}

TEST_CASE("Start: a relative program path is taken from the given folder, not the caller's") {
  TempDir t;
  writeFile(t / "tools\\x", "");
  CHECK(CopyFileW(sys::widen(childPath()).c_str(), sys::widen(t / "tools\\kiln_child.exe").c_str(), FALSE));
  // The caller works in the program folder, which holds no "tools" folder.
  wchar_t was[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, was);
  SetCurrentDirectoryW(sys::widen(programFolder()).c_str());
  for (const char* name : {"tools\\kiln_child.exe", "tools/kiln_child", ".\\tools\\kiln_child"}) {
    auto p = term::Start(t.path(), name, {"argv", t / "seen.txt", name});
    if (!p.ok()) {
      CHECK_EQ(p.error().text(), std::string("no error for ") + name);
      continue;
    }
    readAll(**p);
    CHECK_EQ((*p)->Wait(), 0u);
    CHECK(seenArgs(t / "seen.txt").args == std::vector<std::string>{name});
  }
  CHECK_EQ(term::lookPath("tools\\kiln_child", programFolder()).error().text(),
           "exec: \"tools\\kiln_child\": executable file not found in %PATH%");
  SetCurrentDirectoryW(was);
}

TEST_CASE("Start: a program not on PATH fails with the lookup's error and leaves no handle behind") {
  DWORD before = 0, after = 0;
  GetProcessHandleCount(GetCurrentProcess(), &before);
  auto p = term::Start(programFolder(), "kiln-nope", {});
  GetProcessHandleCount(GetCurrentProcess(), &after);
  CHECK(!p.ok());
  if (!p.ok()) CHECK_EQ(p.error().text(), "exec: \"kiln-nope\": executable file not found in %PATH%");
  CHECK_EQ(after, before);
}

TEST_CASE("Start: a folder that does not exist fails and leaves no handle behind") {
  TempDir t;
  DWORD before = 0, after = 0;
  GetProcessHandleCount(GetCurrentProcess(), &before);
  auto p = term::Start(t / "missing", childPath(), {"exit", "0"});
  GetProcessHandleCount(GetCurrentProcess(), &after);
  CHECK(!p.ok());
  CHECK_EQ(after, before);
}

TEST_CASE("Start: the console delivers the program's output, also what it writes just before it ends") {
  auto p = term::Start(programFolder(), childPath(), {"print", "line of output", "2000"});
  CHECK(p.ok());
  if (!p.ok()) return;
  std::string out = readAll(**p);
  CHECK_EQ((*p)->Wait(), 0u);
  if (out.empty() && underWine()) {
    skip(
        "Wine's pseudo console gives the program no standard handles of the console, so what it prints to "
        "them is lost (what it writes to CONOUT$ arrives)");
  }
  std::string plain = replaceAll(out, "\r\n", "\n");
  size_t lines = 0;
  for (size_t at = plain.find("line of output"); at != std::string::npos;
       at = plain.find("line of output", at + 1)) {
    lines++;
  }
  CHECK_EQ(lines, size_t(2000));
}

TEST_CASE("Start: the last line, written without a line break just before the program ends, is read") {
  // Written to the console itself, which Wine's pseudo console delivers (it gives the program no standard
  // handles of the console).
  for (int round = 0; round < 5; round++) {
    auto p =
        term::Start(programFolder(), childPath(), {"conout", "first line", "second line", "the last words"});
    CHECK(p.ok());
    if (!p.ok()) return;
    std::string out = readAll(**p);
    CHECK_EQ((*p)->Wait(), 0u);
    std::string plain = term::Clean(out);
    if (plain.find("first line") == std::string::npos) fail("no output at all: " + out, __FILE__, __LINE__);
    if (plain.find("the last words") == std::string::npos)
      fail("the last line is missing: " + plain, __FILE__, __LINE__);
  }
}

TEST_CASE("Kill ends a parent with its child and grandchild") {
  TempDir t;
  std::string file = t / "pid";
  auto p = term::Start(t.path(), childPath(), {"tree", file, "2"});
  CHECK(p.ok());
  if (!p.ok()) return;
  CHECK(eventually([&] { return exists(file + "-0") && exists(file + "-1") && exists(file + "-2"); }));
  std::vector<HANDLE> tree;  // grandchild, child, parent: held open so that no pid is reused meanwhile
  for (int d = 0; d < 3; d++) {
    DWORD pid = DWORD(std::strtoul(readFile(file + "-" + std::to_string(d)).c_str(), nullptr, 10));
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    CHECK(h != nullptr);
    if (h) tree.push_back(h);
    if (d == 2) CHECK_EQ(int64_t(pid), (*p)->Pid());
  }
  term::Kill((*p)->Pid());
  for (HANDLE h : tree) {
    CHECK(WaitForSingleObject(h, 0) == WAIT_OBJECT_0);  // Kill returns once they are gone
    TerminateProcess(h, 1);                             // whatever is left, so that the output can end
    CloseHandle(h);
  }
  readAll(**p);  // the end of output comes once the waiter has closed the console
  (*p)->Wait();
}

TEST_CASE("Kill of a process that is gone returns quietly") {
  auto p = term::Start(programFolder(), childPath(), {"exit", "0"});
  CHECK(p.ok());
  if (!p.ok()) return;
  readAll(**p);
  int64_t pid = (*p)->Pid();
  (*p)->Wait();
  term::Kill(pid);
  term::Kill(0x7ffffff0);
}

TEST_CASE("Command: hidden window, no console window, extra environment, captured output") {
  TempDir t;
  ScopedEnv old("KILN_CASE", "old");
  auto done = term::Command{
      childPath(),
      {"startup", t / "startup.txt", "KILN_CASE", "KILN_EXTRA", "KILN_LAUNCHER"},
      {"kiln_case=new", "KILN_EXTRA=\xc3\xa4 b|c", "KILN_EXTRA=last wins"},
      {}}.run();
  CHECK(done.ok() && done->exitCode == 0);
  std::string seen = readFile(t / "startup.txt");
  unsigned flags = 0, show = 99;
  std::sscanf(seen.c_str(), "flags=%u\nshow=%u", &flags, &show);
  CHECK((flags & STARTF_USESHOWWINDOW) != 0);
  CHECK_EQ(show, unsigned(SW_HIDE));
  CHECK(seen.find("consoleWindow=no\n") != std::string::npos);
  CHECK(seen.find("KILN_CASE=new\n") != std::string::npos);  // a key differing in case is replaced
  CHECK(seen.find("KILN_EXTRA=last wins\n") != std::string::npos);

  auto printed = term::Command{childPath(), {"print", "out \xc3\xa4"}, {}, {}}.run();
  CHECK(printed.ok());
  if (printed.ok()) CHECK_EQ(printed->output, "out \xc3\xa4\n");
}

TEST_CASE("Command: startReaped starts and returns; a missing program is an error") {
  TempDir t;
  term::Command touch{childPath(), {"touch", t / "touched"}, {}, {}};
  CHECK(touch.startReaped().ok());
  CHECK(eventually([&] { return exists(t / "touched"); }));
  term::Command missing{"kiln-nope", {}, {}, {}};
  CHECK_EQ(missing.startReaped().text(), "exec: \"kiln-nope\": executable file not found in %PATH%");
  CHECK(!missing.run().ok());
}
