// The setup command under a Windows pseudo console (ConPTY). Its output, standard output and standard
// error together, comes rendered by the console through one pipe ("conout"); its input goes through
// another ("conin"). The program and everything it starts run in a job (tree_windows.h).
//
// At the program's end, in this order: the waiter waits until the console's output has been quiet and the
// program's helpers have ended (or two seconds have passed; quiet.h says why), ends the job, then closes
// the console while the reader still reads, since closing it may render a last frame and on older
// Windows blocks until the pipe takes it; the reader reads on to the pipe's end, and only then does Wait
// close the pipes.
//
// Who releases what:
//   conin, conout          the caller, through Wait
//   pseudo console         the waiter task, after the program ended and its output went quiet
//   job, process handle    the tree, when its last holder lets go (the waiter, a Kill under way)
//   thread handle          closed once the process runs
//   console's pipe ends    closed right after the console is made (it holds its own copies)
//   attribute list         Start, on every way out once it exists
#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "sys/clock.h"
#include "sys/task.h"
#include "sys/wide_windows.h"
#include "term/child_windows.h"
#include "term/quiet.h"
#include "term/term.h"
#include "term/tree_windows.h"

namespace kiln::term {
namespace {

using detail::Handle;
using detail::Tree;
using detail::unlistTree;

constexpr DWORD_PTR attributePseudoConsole = 0x20016;  // PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE
constexpr SHORT columns = 250, rows = 50;              // packed as 0x3200FA
static_assert(sizeof(STARTUPINFOEXW) == 112, "the start-up information of 64-bit Windows");

// The pseudo-console functions, looked up when first needed: Windows before 10 1809 has none, and the
// program must still start there and say so. (Declared here, since older headers lack HPCON too.)
using HPCON = void*;
using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, HPCON*);
using ClosePseudoConsoleFn = void(WINAPI*)(HPCON);

struct ConsoleApi {
  CreatePseudoConsoleFn create = nullptr;
  ClosePseudoConsoleFn close = nullptr;
  DWORD lookupError = 0;
};

const ConsoleApi& consoleApi() {
  static const ConsoleApi api = [] {
    ConsoleApi a;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel) {
      a.create = reinterpret_cast<CreatePseudoConsoleFn>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "CreatePseudoConsole")));
      a.close = reinterpret_cast<ClosePseudoConsoleFn>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "ClosePseudoConsole")));
    }
    if (!a.create || !a.close) {
      a.lookupError = kernel ? GetLastError() : ERROR_MOD_NOT_FOUND;
      if (a.lookupError == 0) a.lookupError = ERROR_PROC_NOT_FOUND;
      a.create = nullptr;
      a.close = nullptr;
    }
    return a;
  }();
  return api;
}

// A one-shot signal: once raised it releases every present and later waiter.
class DoneSignal {
 public:
  void raise() {
    std::lock_guard<std::mutex> lock(mu_);
    raised_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return raised_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool raised_ = false;
};

// What the waiter task, the reader and Wait share. The waiter writes the code before it raises the
// signal, and Wait reads it only after, so the signal orders the two.
struct Shared {
  uint32_t exitCode = 0;
  DoneSignal done;
  QuietOutput quiet{sys::Clock::system()};
};

// Waits for the process and keeps its exit code; once the output went quiet, ends the tree and closes the
// console. Closing the console closes its end of the output pipe, so the reader reaches the end once it
// has read the rest.
void waiter(std::shared_ptr<Tree> tree, HPCON console, std::shared_ptr<Shared> shared) {
  WaitForSingleObject(tree->process(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(tree->process(), &code)) code = 0;
  shared->exitCode = code;
  shared->quiet.waitAfterEnd([](std::chrono::milliseconds d) { Sleep(DWORD(d.count())); },
                             [&tree] { return tree->running(); });
  tree->end();
  consoleApi().close(console);
  unlistTree(tree->pid());
  shared->done.raise();
}

class ConsoleProc final : public Proc {
 public:
  ConsoleProc(Handle conin, Handle conout, DWORD pid, std::shared_ptr<Shared> shared)
      : conin_(std::move(conin)), conout_(std::move(conout)), pid_(pid), shared_(std::move(shared)) {}

  Result<size_t> Read(char* buf, size_t cap) override {
    if (!conout_) return size_t{0};
    DWORD want = cap > 0x10000000 ? 0x10000000 : DWORD(cap), got = 0;
    for (;;) {
      if (ReadFile(conout_.get(), buf, want, &got, nullptr)) {
        if (got > 0) shared_->quiet.output();
        if (got > 0 || want == 0) return size_t{got};
        continue;  // a zero-length write of the console: nothing to report yet
      }
      DWORD err = GetLastError();
      if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return size_t{0};
      return Error::wrap("read conout", sys::systemError(err));
    }
  }

  Error Write(std::string_view bytes) override {
    if (!conin_) return Error::msg("write conin: file already closed");
    while (!bytes.empty()) {
      DWORD want = bytes.size() > 0x10000000 ? 0x10000000 : DWORD(bytes.size()), put = 0;
      if (!WriteFile(conin_.get(), bytes.data(), want, &put, nullptr)) {
        return Error::wrap("write conin", sys::lastError());
      }
      bytes.remove_prefix(put);
    }
    return {};
  }

  int64_t Pid() const override { return pid_; }

  uint32_t Wait() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!waited_) {
      shared_->done.wait();
      conin_.reset();
      conout_.reset();
      waited_ = true;
    }
    return shared_->exitCode;
  }

 private:
  // Dropped without Wait, the streams close at once: the console's writes then fail instead of filling a
  // pipe nobody reads, and the waiter still closes the console once the program ends.
  Handle conin_, conout_;
  const DWORD pid_;
  std::shared_ptr<Shared> shared_;
  std::mutex mu_;  // makes a second Wait see the first one's work
  bool waited_ = false;
};

// The attribute list with room for one attribute, sized by asking first.
class AttributeList {
 public:
  Error init() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    memory_.resize(size);
    if (!InitializeProcThreadAttributeList(get(), 1, 0, &size)) {
      Error e = sys::lastError();
      memory_.clear();
      return e;
    }
    made_ = true;
    return {};
  }
  ~AttributeList() {
    if (made_) DeleteProcThreadAttributeList(get());
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_.data());
  }

 private:
  std::vector<unsigned char> memory_;
  bool made_ = false;
};

}  // namespace

Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args) {
  std::string path = KILN_TRY_VALUE(lookPath(name, dir));
  std::vector<wchar_t> line = KILN_TRY_VALUE(detail::commandLine(path, args));

  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, nullptr, 0)) return sys::lastError();
  Handle inRead(r), inWrite(w);
  if (!CreatePipe(&r, &w, nullptr, 0)) return sys::lastError();  // the input pipe closes on the way out
  Handle outRead(r), outWrite(w);

  const ConsoleApi& api = consoleApi();
  HPCON console = nullptr;
  Error consoleError;
  if (!api.create) {
    consoleError = Error::wrap("CreatePseudoConsole", sys::systemError(api.lookupError));
  } else {
    COORD size{columns, rows};
    HRESULT hr = api.create(size, inRead.get(), outWrite.get(), 0, &console);
    if (FAILED(hr)) consoleError = sys::systemError(DWORD(hr));
  }
  // The console holds its own copies of these two ends, or failed: either way this process drops them.
  inRead.reset();
  outWrite.reset();
  Handle conin = std::move(inWrite), conout = std::move(outRead);
  if (consoleError) {
    return Error::wrap("no pseudo console (Windows 10 1809 or later is needed)", consoleError);
  }

  AttributeList attrs;
  if (Error e = attrs.init()) {
    api.close(console);
    return e;
  }
  // The value is the console handle itself, not a pointer to it.
  if (!UpdateProcThreadAttribute(attrs.get(), 0, attributePseudoConsole, console, sizeof(HPCON), nullptr,
                                 nullptr)) {
    Error e = sys::lastError();
    api.close(console);
    return e;
  }

  STARTUPINFOEXW si;
  ZeroMemory(&si, sizeof si);
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;  // and no handles: the child uses the console
  si.lpAttributeList = attrs.get();

  std::wstring wdir = sys::widen(dir);
  PROCESS_INFORMATION pi{};
  // Suspended until it is in the job, so that nothing it starts can be outside.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, nullptr,
                      wdir.empty() ? nullptr : wdir.c_str(), &si.StartupInfo, &pi)) {
    Error e = sys::lastError();
    api.close(console);
    return e;
  }
  Handle process(pi.hProcess), thread(pi.hThread);
  Handle job = Tree::makeJob();
  if (job && !AssignProcessToJobObject(job.get(), process.get())) job.reset();
  if (ResumeThread(thread.get()) == DWORD(-1)) {
    Error e = Error::wrap("start " + path, sys::lastError());
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 5000);
    api.close(console);
    return e;
  }
  thread.reset();

  auto tree = std::make_shared<Tree>(std::move(job), std::move(process), pi.dwProcessId);
  detail::listTree(tree);
  auto shared = std::make_shared<Shared>();
  sys::spawn([tree, console, shared] { waiter(tree, console, shared); });
  return std::unique_ptr<Proc>(
      std::make_unique<ConsoleProc>(std::move(conin), std::move(conout), pi.dwProcessId, std::move(shared)));
}

}  // namespace kiln::term
