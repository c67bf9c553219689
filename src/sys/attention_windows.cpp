// Windows: the taskbar button flashes (FlashWindowEx) and carries the job's progress (ITaskbarList3).
#include <windows.h>
#include <shobjidl.h>

#include "sys/attention.h"

namespace kiln::sys {

struct Attention::Impl {
  HWND window = nullptr;
  ITaskbarList3* taskbar = nullptr;  // nullptr when COM or the taskbar is not there (then no progress)
  bool comStarted = false;
  bool shown = false;  // a progress state other than none is set
};

Attention::Attention(void* window, Sender) : impl_(std::make_unique<Impl>()) {
  impl_->window = static_cast<HWND>(window);
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  impl_->comStarted = SUCCEEDED(hr);  // S_FALSE too: then this thread had it already, and one more is owed
  if (!impl_->comStarted) return;
  void* made = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &made))) {
    impl_->taskbar = static_cast<ITaskbarList3*>(made);
    if (FAILED(impl_->taskbar->HrInit())) {
      impl_->taskbar->Release();
      impl_->taskbar = nullptr;
    }
  }
}

Attention::~Attention() {
  if (impl_->taskbar) impl_->taskbar->Release();
  if (impl_->comStarted) CoUninitialize();
}

void Attention::notify(const std::string&) {
  if (!impl_->window) return;
  FLASHWINFO f{};
  f.cbSize = sizeof f;
  f.hwnd = impl_->window;
  f.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;  // until the window comes to the front
  FlashWindowEx(&f);
}

void Attention::progress(bool running, int64_t step, int64_t steps) {
  if (!impl_->taskbar || !impl_->window) return;
  if (!running) {
    if (impl_->shown) impl_->taskbar->SetProgressState(impl_->window, TBPF_NOPROGRESS);
    impl_->shown = false;
    return;
  }
  impl_->shown = true;
  if (steps <= 0) {
    impl_->taskbar->SetProgressState(impl_->window, TBPF_INDETERMINATE);
    return;
  }
  impl_->taskbar->SetProgressState(impl_->window, TBPF_NORMAL);
  impl_->taskbar->SetProgressValue(impl_->window, ULONGLONG(step < 0 ? 0 : step), ULONGLONG(steps));
}

}  // namespace kiln::sys
