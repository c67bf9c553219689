// The program the Windows tests start. Its first argument says what to do:
//   argv FILE ARGS...     writes its folder and the arguments as CommandLineToArgvW reads them to FILE
//   exit CODE             ends with CODE (decimal, read as unsigned 32 bits)
//   print TEXT [COUNT]    writes TEXT and a line break to standard output COUNT times (1), then ends
//   tree FILE DEPTH       writes its pid to FILE-DEPTH, starts "tree FILE DEPTH-1" while DEPTH > 0, sleeps
//   startup FILE NAMES... writes its start-up flags, window state, console window and the named variables
//   touch FILE            makes FILE
//   setup DIR SCRIPT      runs "cmd /c SCRIPT" in DIR as the installer runs a setup (term::Start), reads
//                         its output and sleeps
//   conout TEXT...        writes each TEXT to the console itself (CONOUT$), the last one without a line
//                         break, and ends at once
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sys/wide_windows.h"
#include "term/term.h"

namespace {

using kiln::sys::narrow;
using kiln::sys::widen;

// Written beside the file and renamed into place, so that a test that waits for the file never reads it
// empty or half written.
void writeTo(const std::wstring& path, const std::string& text) {
  std::wstring part = path + L".part";
  HANDLE h =
      CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) ExitProcess(90);
  DWORD put = 0;
  WriteFile(h, text.data(), DWORD(text.size()), &put, nullptr);
  CloseHandle(h);
  if (!MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) ExitProcess(89);
}

std::string envValue(const std::wstring& name) {
  wchar_t buf[32768];
  DWORD n = GetEnvironmentVariableW(name.c_str(), buf, 32768);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return "(unset)";
  return narrow(std::wstring_view(buf, n));
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 91;
  std::wstring mode = argv[1];

  if (mode == L"argv" && argc >= 3) {
    wchar_t cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
    std::string out = "cwd=" + narrow(std::wstring_view(cwd, n)) + "\n";
    for (int i = 3; i < argc; i++) {
      std::string a = narrow(argv[i]);
      out += std::to_string(a.size()) + ":" + a + "\n";
    }
    writeTo(argv[2], out);
    return 0;
  }
  if (mode == L"exit" && argc >= 3) ExitProcess(DWORD(std::wcstoul(argv[2], nullptr, 10)));
  if (mode == L"print" && argc >= 3) {
    _setmode(_fileno(stdout), _O_BINARY);  // the bytes as written, no CR added
    std::string line = narrow(argv[2]) + "\n";
    long count = argc >= 4 ? std::wcstol(argv[3], nullptr, 10) : 1;
    for (long i = 0; i < count; i++) std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return 0;
  }
  if (mode == L"tree" && argc >= 4) {
    long depth = std::wcstol(argv[3], nullptr, 10);
    std::wstring file = std::wstring(argv[2]) + L"-" + std::to_wstring(depth);
    if (depth > 0) {
      wchar_t self[MAX_PATH];
      GetModuleFileNameW(nullptr, self, MAX_PATH);
      std::wstring line =
          L"\"" + std::wstring(self) + L"\" tree \"" + argv[2] + L"\" " + std::to_wstring(depth - 1);
      std::vector<wchar_t> buf(line.begin(), line.end());
      buf.push_back(L'\0');
      STARTUPINFOW si{};
      si.cb = sizeof si;
      PROCESS_INFORMATION pi{};
      if (!CreateProcessW(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 92;
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
    writeTo(file, std::to_string(GetCurrentProcessId()));
    Sleep(INFINITE);
  }
  if (mode == L"startup" && argc >= 3) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    GetStartupInfoW(&si);
    std::string out = "flags=" + std::to_string(si.dwFlags) + "\nshow=" + std::to_string(si.wShowWindow) +
                      "\nconsoleWindow=" + (GetConsoleWindow() ? "yes" : "no") + "\n";
    for (int i = 3; i < argc; i++) out += narrow(argv[i]) + "=" + envValue(argv[i]) + "\n";
    writeTo(argv[2], out);
    return 0;
  }
  if (mode == L"setup" && argc >= 4) {
    auto p = kiln::term::Start(narrow(argv[2]), "cmd", {"/c", narrow(argv[3])});
    if (!p.ok()) return 95;
    char buf[4096];
    for (;;) {
      kiln::Result<size_t> n = (*p)->Read(buf, sizeof buf);
      if (!n.ok() || *n == 0) break;
    }
    Sleep(INFINITE);
  }
  if (mode == L"conout" && argc >= 3) {
    HANDLE con = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (con == INVALID_HANDLE_VALUE) return 94;
    for (int i = 2; i < argc; i++) {
      std::string text = narrow(argv[i]) + (i + 1 < argc ? "\r\n" : "");
      DWORD put = 0;
      WriteFile(con, text.data(), DWORD(text.size()), &put, nullptr);
    }
    ExitProcess(0);  // no clean-up between the last write and the end
  }
  if (mode == L"touch" && argc >= 3) {
    writeTo(argv[2], "");
    return 0;
  }
  return 93;
}
