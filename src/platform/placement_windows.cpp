// Windows, per-monitor DPI aware (SDL's "permonitorv2" with its DPI scaling): SDL's window coordinates
// are logical pixels of the window's monitor, Win32's are device pixels. The window's procedure is
// wrapped so that a move onto a monitor of another scale (WM_DPICHANGED) gives the new DPI here; SDL's
// own handling of the message, which takes the rectangle Windows suggests (the same logical size at the
// new DPI), runs as before.
#include <windows.h>

#include <SDL_syswm.h>

#include <cstdlib>

#include "platform/placement.h"

namespace kiln::platform {
namespace {

constexpr wchar_t propName[] = L"kiln.placement";

// The DPI of the window's monitor: GetDpiForWindow (Windows 10 1607 and later, looked up so that the
// program still starts without), else the screen's.
UINT dpiOf(HWND hwnd) {
  static const auto dpiForWindow = reinterpret_cast<UINT(WINAPI*)(HWND)>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (dpiForWindow) {
    if (UINT dpi = dpiForWindow(hwnd)) return dpi;
  }
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? UINT(dpi) : USER_DEFAULT_SCREEN_DPI;
}

HWND hwndOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WINDOWS) return info.info.win.window;
  return nullptr;
}

class WindowsPlacement : public Placement {
 public:
  explicit WindowsPlacement(HWND hwnd) : hwnd_(hwnd) {
    scaled_ = SDL_GetHintBoolean(SDL_HINT_WINDOWS_DPI_SCALING, SDL_FALSE);
    dpi_ = dpiOf(hwnd_);
    if (const char* v = std::getenv("KILN_TEST_DPI")) testDpi_ = UINT(std::strtoul(v, nullptr, 10));
    SetPropW(hwnd_, propName, this);
    sdlProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowsPlacement::proc)));
  }
  ~WindowsPlacement() override {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sdlProc_));
    RemovePropW(hwnd_, propName);
  }

  double displayScale() override { return double(dpi_) / USER_DEFAULT_SCREEN_DPI; }
  // SDL converts with the DPI the last WM_DPICHANGED gave it, as this does; without its scaling the
  // window's coordinates are device pixels.
  double pixelRatio() override { return scaled_ ? displayScale() : 1; }

  std::optional<MonitorArea> monitor() override {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT outer, inner;
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info) ||
        !GetWindowRect(hwnd_, &outer) || !GetClientRect(hwnd_, &inner))
      return std::nullopt;
    const RECT& work = info.rcWork;
    return MonitorArea{
        {int(work.left), int(work.top), int(work.right - work.left), int(work.bottom - work.top)},
        int((outer.right - outer.left) - inner.right),
        int((outer.bottom - outer.top) - inner.bottom)};
  }

  // Win32 sets the inside to the device pixel, where SDL's logical size would round it; SDL, which holds
  // a window of fixed size to its own, lets this change through.
  void fit(int w, int h) override {
    auto m = monitor();
    RECT outer;
    if (!m || !GetWindowRect(hwnd_, &outer)) return;
    Box box{int(outer.left), int(outer.top), w + m->frameW, h + m->frameH};
    auto [x, y] = placeInside(box, m->work);
    if (x != outer.left || y != outer.top || box.w != outer.right - outer.left ||
        box.h != outer.bottom - outer.top) {
      sizing_ = true;
      SetWindowPos(hwnd_, nullptr, x, y, box.w, box.h, SWP_NOZORDER | SWP_NOACTIVATE);
      sizing_ = false;
    }
  }

  // What Windows does on a drag onto a monitor of testDpi_: it asks the window for its size at the new
  // DPI (WM_GETDPISCALEDSIZE, which SDL answers with the same logical size) and suggests that rectangle
  // at the window's place with WM_DPICHANGED.
  void testMonitorChange() override {
    if (testDpi_ == 0 || testDpi_ == dpi_) return;
    RECT outer;
    if (!GetWindowRect(hwnd_, &outer)) return;
    SIZE size{outer.right - outer.left, outer.bottom - outer.top};
    if (!SendMessageW(hwnd_, WM_GETDPISCALEDSIZE, testDpi_, reinterpret_cast<LPARAM>(&size))) {
      size.cx = MulDiv(size.cx, int(testDpi_), int(dpi_));
      size.cy = MulDiv(size.cy, int(testDpi_), int(dpi_));
    }
    RECT suggested{outer.left, outer.top, outer.left + size.cx, outer.top + size.cy};
    SendMessageW(hwnd_, WM_DPICHANGED, MAKEWPARAM(testDpi_, testDpi_), reinterpret_cast<LPARAM>(&suggested));
  }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = static_cast<WindowsPlacement*>(GetPropW(hwnd, propName));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_GETMINMAXINFO && self->sizing_) return 0;  // the system's limits, not SDL's fixed size
    if (msg != WM_DPICHANGED) return CallWindowProcW(self->sdlProc_, hwnd, msg, wp, lp);
    self->dpi_ = HIWORD(wp);
    LRESULT r = CallWindowProcW(self->sdlProc_, hwnd, msg, wp, lp);
    // SDL took the suggested rectangle while it still held the old DPI, so its logical size is the new
    // device size over the old scale; a second look at the window, with the new DPI, sets it right.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return r;
  }

  HWND hwnd_;
  WNDPROC sdlProc_ = nullptr;
  bool scaled_ = false;  // SDL's window coordinates are logical pixels
  bool sizing_ = false;  // fit's own SetWindowPos is under way
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  UINT testDpi_ = 0;
};

// Without a native window (not SDL's Windows driver) the window is placed as SDL's coordinates say.
class PlainPlacement : public Placement {
 public:
  explicit PlainPlacement(SDL_Window* w) : window_(w) {}
  double displayScale() override { return 1; }
  double pixelRatio() override { return 1; }
  std::optional<MonitorArea> monitor() override { return std::nullopt; }
  void fit(int w, int h) override { SDL_SetWindowSize(window_, w, h); }

 private:
  SDL_Window* window_;
};

}  // namespace

std::unique_ptr<Placement> Placement::attach(SDL_Window* window) {
  if (HWND hwnd = hwndOf(window)) return std::make_unique<WindowsPlacement>(hwnd);
  return std::make_unique<PlainPlacement>(window);
}

}  // namespace kiln::platform
