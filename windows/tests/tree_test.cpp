// The setup's whole tree: helpers that a cmd setup starts with "start /b" end with it, on Cancel (Kill)
// and when the process that started the setup is ended hard, as from the Task Manager.
#include <string>
#include <vector>

#include "check.h"
#include "sys/wide_windows.h"
#include "term/term.h"

using namespace kiln;
using namespace kiln::wintest;

namespace {

// The figure users are promised: nothing of the setup is left this long after Cancel or the end.
constexpr DWORD gone = 5000;

// A setup that starts two helpers in the background, one of them with a child of its own, and then, when
// stay is true, runs a third in the foreground, so that it runs until it is ended. Each writes its pid
// to a file pid-NAME-DEPTH beside the script.
std::string writeSetup(const TempDir& t, bool stay) {
  std::string child = childPath();
  std::string text = "@echo off\r\n";
  text += "start /b \"\" \"" + child + "\" tree \"%~dp0pid-a\" 0\r\n";
  text += "start /b \"\" \"" + child + "\" tree \"%~dp0pid-b\" 1\r\n";
  if (stay) text += "\"" + child + "\" tree \"%~dp0pid-c\" 0\r\n";
  std::string script = t / "setup.cmd";
  writeFile(script, text);
  return script;
}

// The helpers' processes, held open so that their pids cannot be reused while they are checked.
std::vector<HANDLE> helpers(const TempDir& t, bool stay) {
  std::vector<std::string> files = {t / "pid-a-0", t / "pid-b-1", t / "pid-b-0"};
  if (stay) files.push_back(t / "pid-c-0");
  std::vector<HANDLE> out;
  if (!eventually([&] {
        for (const std::string& f : files)
          if (readFile(f).empty()) return false;
        return true;
      })) {
    fail("the setup's helpers did not all start", __FILE__, __LINE__);
  }
  for (const std::string& f : files) {
    std::string pid = readFile(f);
    if (pid.empty()) continue;
    HANDLE h =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, DWORD(std::strtoul(pid.c_str(), nullptr, 10)));
    CHECK(h != nullptr);
    if (h) out.push_back(h);
  }
  return out;
}

// Checks that each helper has ended within `gone` of `since`, then ends and closes whatever is left.
void expectGone(std::vector<HANDLE>& hs, ULONGLONG since, const char* after) {
  int left = 0;
  for (HANDLE h : hs) {
    ULONGLONG waited = GetTickCount64() - since;
    DWORD rest = waited >= gone ? 0 : DWORD(gone - waited);
    if (WaitForSingleObject(h, rest) != WAIT_OBJECT_0) left++;
    TerminateProcess(h, 1);
    CloseHandle(h);
  }
  if (left > 0) fail(std::to_string(left) + " helpers still ran 5 s after " + after, __FILE__, __LINE__);
  hs.clear();
}

void drain(term::Proc& p) {
  char buf[4096];
  for (;;) {
    Result<size_t> n = p.Read(buf, sizeof buf);
    if (!n.ok() || *n == 0) return;
  }
}

}  // namespace

TEST_CASE("tree: Cancel ends a cmd setup and every helper it started with start /b") {
  TempDir t;
  std::string script = writeSetup(t, true);
  auto p = term::Start(t.path(), "cmd", {"/c", script});
  CHECK(p.ok());
  if (!p.ok()) return;
  std::vector<HANDLE> hs = helpers(t, true);
  CHECK_EQ(hs.size(), size_t(4));
  ULONGLONG at = GetTickCount64();
  term::Kill((*p)->Pid());
  expectGone(hs, at, "Cancel");
  drain(**p);
  (*p)->Wait();
}

TEST_CASE("tree: helpers still running when the setup ends are ended with it") {
  TempDir t;
  std::string script = writeSetup(t, false);
  auto p = term::Start(t.path(), "cmd", {"/c", script});
  CHECK(p.ok());
  if (!p.ok()) return;
  std::vector<HANDLE> hs = helpers(t, false);
  drain(**p);
  CHECK_EQ((*p)->Wait(), 0u);
  ULONGLONG at = GetTickCount64();
  expectGone(hs, at, "the setup's end");
}

TEST_CASE("tree: the end of the installer's process, ended hard, ends the setup's whole tree") {
  TempDir t;
  std::string script = writeSetup(t, true);
  // A stand-in for kiln.exe: it starts the setup as the installer does, then is ended from outside.
  std::wstring line = L"\"" + sys::widen(childPath()) + L"\" setup \"" + sys::widen(t.path()) + L"\" \"" +
                      sys::widen(script) + L"\"";
  std::vector<wchar_t> buf(line.begin(), line.end());
  buf.push_back(L'\0');
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  CHECK(CreateProcessW(nullptr, buf.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                       &pi));
  if (!pi.hProcess) return;
  CloseHandle(pi.hThread);
  std::vector<HANDLE> hs = helpers(t, true);
  CHECK_EQ(hs.size(), size_t(4));
  ULONGLONG at = GetTickCount64();
  TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  expectGone(hs, at, "the installer was ended");
}

TEST_CASE("tree: Kill ends nothing that is not a running setup of this process") {
  TempDir t;
  std::wstring line = L"\"" + sys::widen(childPath()) + L"\" tree \"" + sys::widen(t / "pid") + L"\" 0";
  std::vector<wchar_t> buf(line.begin(), line.end());
  buf.push_back(L'\0');
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  CHECK(CreateProcessW(nullptr, buf.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                       &pi));
  if (!pi.hProcess) return;
  CloseHandle(pi.hThread);
  CHECK(eventually([&] { return !readFile(t / "pid-0").empty(); }));
  term::Kill(int64_t(pi.dwProcessId));  // a pid that a finished setup once had, say
  CHECK(WaitForSingleObject(pi.hProcess, 500) == WAIT_TIMEOUT);
  TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
}
