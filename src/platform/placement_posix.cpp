// X11 (and any system where SDL scales windows itself): SDL's window coordinates, its display's usable
// bounds and the window manager's frame, turned into device pixels by the drawable's ratio to the window.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cmath>

#include "platform/placement.h"

namespace kiln::platform {
namespace {

class PosixPlacement : public Placement {
 public:
  explicit PosixPlacement(SDL_Window* w) : window_(w) {}

  // X11 has no logical pixels: the scale comes from Xft.dpi, as desktop toolkits read it. Where the
  // system scales windows itself, the drawable size over the window size.
  double displayScale() override {
    double ratio = pixelRatio();
    if (ratio != 1) return ratio;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
      const char* res = XResourceManagerString(info.info.x11.display);
      return scaleFromResources(res ? res : "");
    }
    return 1;
  }

  double pixelRatio() override {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &dw, &dh);
    return ww > 0 ? double(dw) / ww : 1;
  }

  std::optional<MonitorArea> monitor() override {
    SDL_Rect usable;
    int frameW = 0, frameH = 0;
    if (!usableArea(usable, frameW, frameH)) return std::nullopt;
    double ratio = pixelRatio();
    auto px = [ratio](int v) { return int(std::lround(v * ratio)); };
    return MonitorArea{{px(usable.x), px(usable.y), px(usable.w), px(usable.h)}, px(frameW), px(frameH)};
  }

  // In window coordinates, which on X11 are device pixels; where the system scales windows itself, the
  // size asked for is the device size over its ratio.
  void fit(int w, int h) override {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    double ratio = pixelRatio();
    int wantW = int(std::lround(w / ratio)), wantH = int(std::lround(h / ratio));
    if (ww != wantW || wh != wantH) SDL_SetWindowSize(window_, wantW, wantH);
    SDL_Rect usable;
    int frameW = 0, frameH = 0;
    if (!usableArea(usable, frameW, frameH)) return;
    int top = 0, left = 0, x = 0, y = 0;
    SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowPosition(window_, &x, &y);
    auto [nx, ny] =
        placeInside({x - left, y - top, ww + frameW, wh + frameH}, {usable.x, usable.y, usable.w, usable.h});
    if (nx + left != x || ny + top != y) SDL_SetWindowPosition(window_, nx + left, ny + top);
  }

 private:
  // The usable bounds of the window's display and the frame's extra width and height, in window
  // coordinates; false when the system does not say. No frame is known before the window manager has
  // drawn one.
  bool usableArea(SDL_Rect& usable, int& frameW, int& frameH) {
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
      return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    frameW = left + right;
    frameH = top + bottom;
    return true;
  }

  SDL_Window* window_;
};

}  // namespace

std::unique_ptr<Placement> Placement::attach(SDL_Window* window) {
  return std::make_unique<PosixPlacement>(window);
}

}  // namespace kiln::platform
