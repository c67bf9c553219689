// System programs started without a console window. The child inherits exactly its three standard
// handles (a handle list on the start-up information), so that a pipe of one command never leaks into a
// program another thread starts at the same time and keeps that pipe open.
#include <windows.h>

#include "sys/task.h"
#include "sys/wide_windows.h"
#include "term/child_windows.h"
#include "term/term.h"

namespace kiln::term {
namespace {

using detail::Handle;

Result<Handle> openNul(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error::wrap("open NUL", sys::lastError());
  return Handle(h);
}

// Starts the command with in, out and err as its standard handles (inheritable ones) and gives the
// process handle.
Result<Handle> spawn(const Command& c, HANDLE in, HANDLE out, HANDLE err) {
  std::string path = KILN_TRY_VALUE(lookPath(c.name, c.dir));
  std::vector<wchar_t> line = KILN_TRY_VALUE(detail::commandLine(path, c.args));

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> listMemory(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return sys::lastError();
  HANDLE inherited[3];
  size_t count = 0;
  for (HANDLE h : {in, out, err}) {
    bool listed = false;  // a handle may be listed only once
    for (size_t i = 0; i < count; i++) listed = listed || inherited[i] == h;
    if (!listed) inherited[count++] = h;
  }
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 count * sizeof(HANDLE), nullptr, nullptr)) {
    Error e = sys::lastError();
    DeleteProcThreadAttributeList(list);
    return e;
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  si.lpAttributeList = list;

  std::vector<wchar_t> env = detail::environmentBlock(c.env);
  std::wstring dir = sys::widen(c.dir);
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                           env.data(), dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi);
  Error failure = ok ? Error{} : Error::wrap("fork/exec " + path, sys::lastError());
  DeleteProcThreadAttributeList(list);
  if (!ok) return failure;
  CloseHandle(pi.hThread);
  return Handle(pi.hProcess);
}

uint32_t waitFor(HANDLE process) {
  DWORD code = 0;
  WaitForSingleObject(process, INFINITE);
  if (!GetExitCodeProcess(process, &code)) code = 0;
  return code;
}

}  // namespace

Result<Command::Finished> Command::run() const {
  Handle in = KILN_TRY_VALUE(openNul(GENERIC_READ));
  Handle err = KILN_TRY_VALUE(openNul(GENERIC_WRITE));
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &inherit, 0)) return Error::wrap("pipe", sys::lastError());
  Handle outRead(r), outWrite(w);
  SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);  // only the child's end is inherited

  Result<Handle> process = spawn(*this, in.get(), outWrite.get(), err.get());
  outWrite.reset();  // the child's copy is the last: its end ends the output
  if (!process.ok()) return process.error();

  Finished done;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(outRead.get(), buf, sizeof buf, &got, nullptr)) done.output.append(buf, got);
  done.exitCode = waitFor(process->get());
  return done;
}

Error Command::startReaped(std::function<void(uint32_t)> ended) const {
  Handle nul = KILN_TRY_VALUE(openNul(GENERIC_READ | GENERIC_WRITE));
  Handle process = KILN_TRY_VALUE(spawn(*this, nul.get(), nul.get(), nul.get()));
  HANDLE h = process.release();
  sys::spawn([h, ended = std::move(ended)] {
    uint32_t code = waitFor(h);
    CloseHandle(h);
    if (ended) ended(code);
  });
  return {};
}

}  // namespace kiln::term
