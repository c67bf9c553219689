// The real window: SDL2 events turned into the application's input, the Cairo frame uploaded as a
// texture at device resolution.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/window.h"

namespace kiln::platform {

double scaleFromResources(const std::string& resources) {
  size_t at = 0;
  while ((at = resources.find("Xft.dpi:", at)) != std::string::npos) {
    if (at == 0 || resources[at - 1] == '\n') {
      double dpi = std::atof(resources.c_str() + at + 8);
      if (dpi > 0) return dpi / 96.0;
      return 1;
    }
    at += 8;
  }
  return 1;
}

namespace {

// SDL passes the title through Xlib's locale conversion, which in the C locale fails on anything beyond
// ASCII (the em dash of our titles): the UTF-8 title that window managers show, _NET_WM_NAME, is then
// never set, or keeps the text it had before. So it is written here directly.
void setWindowTitle(SDL_Window* window, const std::string& title) {
  SDL_SetWindowTitle(window, title.c_str());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* d = info.info.x11.display;
  XChangeProperty(d, info.info.x11.window, XInternAtom(d, "_NET_WM_NAME", False),
                  XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
  XFlush(d);
}

class SdlScreen : public app::Screen {
 public:
  explicit SdlScreen(SDL_Window* w) : window_(w) {
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  }
  ~SdlScreen() override {
    SDL_FreeCursor(arrow_);
    SDL_FreeCursor(hand_);
  }

  // X11 has no logical pixels: the scale comes from Xft.dpi, as desktop toolkits read it. Where the
  // system scales windows itself, the drawable size over the window size.
  double scale() override {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &dw, &dh);
    if (ww > 0 && dw != ww) return double(dw) / ww;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
      const char* res = XResourceManagerString(info.info.x11.display);
      return scaleFromResources(res ? res : "");
    }
    return 1;
  }

  app::Input input() override { return in_; }

  void setCursor(bool hand) override {
    if (hand == handShown_) return;
    handShown_ = hand;
    SDL_SetCursor(hand ? hand_ : arrow_);
  }

  void setTitle(const std::string& title) override { setWindowTitle(window_, title); }

  // Drains the event queue into the input snapshot of this tick.
  void poll() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
        in_.closing = true;
    }
    int mx = 0, my = 0;
    Uint32 buttons = SDL_GetMouseState(&mx, &my);
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &dw, &dh);
    double ratio = ww > 0 ? double(dw) / ww : 1;
    in_.x = mx * ratio;
    in_.y = my * ratio;
    in_.left = (buttons & SDL_BUTTON_LMASK) != 0;
  }

 private:
  SDL_Window* window_;
  SDL_Cursor* arrow_;
  SDL_Cursor* hand_;
  bool handShown_ = false;
  app::Input in_;
};

}  // namespace

Error runWindow(app::App& a, const std::string& title) {
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return Error::msg(SDL_GetError());
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        designWidth, designHeight, SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return Error::msg(SDL_GetError());
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) return Error::msg(SDL_GetError());
  setWindowTitle(window, title);  // after the renderer, which may have made the window anew
  SdlScreen screen(window);
  a.attach(&screen);

  cairo_surface_t* surface = nullptr;
  SDL_Texture* texture = nullptr;
  int sw = 0, sh = 0;
  std::vector<unsigned char> shown;  // the pixels last presented
  auto next = std::chrono::steady_clock::now();
  const auto tick = std::chrono::nanoseconds(1000000000 / ticksPerSecond);
  for (;;) {
    screen.poll();
    auto [w, h] = a.Layout(designWidth, designHeight);
    if (!surface || w != sw || h != sh) {
      if (surface) cairo_surface_destroy(surface);
      if (texture) SDL_DestroyTexture(texture);
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (!texture) return Error::msg(SDL_GetError());
      // On X11 the window itself is 900k by 580k device pixels.
      int ww = 0, wh = 0, dw = 0, dh = 0;
      SDL_GetWindowSize(window, &ww, &wh);
      SDL_GetWindowSizeInPixels(window, &dw, &dh);
      if (dw == ww && (ww != w || wh != h)) SDL_SetWindowSize(window, w, h);
      sw = w;
      sh = h;
      shown.clear();
    }
    if (!a.Update()) break;
    a.Draw(surface);
    cairo_surface_flush(surface);
    // Present only a frame that differs from the one on screen: an idle window costs one compare.
    const unsigned char* px = cairo_image_surface_get_data(surface);
    size_t bytes = size_t(cairo_image_surface_get_stride(surface)) * sh;
    if (shown.size() != bytes || std::memcmp(shown.data(), px, bytes) != 0) {
      shown.assign(px, px + bytes);
      SDL_UpdateTexture(texture, nullptr, px, cairo_image_surface_get_stride(surface));
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
    next += tick;
    auto now = std::chrono::steady_clock::now();
    if (next < now - tick) next = now;  // after a long stall, do not race to catch up
    std::this_thread::sleep_until(next);
  }
  a.attach(nullptr);
  if (surface) cairo_surface_destroy(surface);
  if (texture) SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return {};
}

}  // namespace kiln::platform
