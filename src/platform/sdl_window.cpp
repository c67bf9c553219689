// The real window: SDL2 events turned into the application's input (platform/input.h: the mouse, the
// keyboard and game controllers, opened as they are plugged in), and the Cairo frame, at device
// resolution, painted only where it changed and shown only where it differs (frame_output.h).
#include <SDL.h>
#include <SDL_syswm.h>
#ifndef _WIN32
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "platform/access_bridge.h"
#include "platform/frame_output.h"
#include "platform/input.h"
#include "platform/placement.h"
#include "platform/test_controller.h"
#include "platform/window.h"
#include "sys/attention.h"
#include "sys/text_scale.h"
#include "ui/icon.h"

namespace kiln::platform {

namespace {

// SDL passes the title through Xlib's locale conversion, which in the C locale fails on anything beyond
// ASCII (the em dash of our titles): the UTF-8 title that window managers show, _NET_WM_NAME, is then
// never set, or keeps the text it had before. So it is written here directly.
void setWindowTitle(SDL_Window* window, const std::string& title) {
  SDL_SetWindowTitle(window, title.c_str());
#ifndef _WIN32
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* d = info.info.x11.display;
  XChangeProperty(d, info.info.x11.window, XInternAtom(d, "_NET_WM_NAME", False),
                  XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
  XFlush(d);
#endif
}

#ifndef _WIN32
// The accessibility bus's address that the session put on the root window (AT_SPI_BUS), or "".
std::string atSpiBusProperty(Display* d) {
  Atom prop = XInternAtom(d, "AT_SPI_BUS", True);
  if (prop == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, DefaultRootWindow(d), prop, 0, 1024, False, XA_STRING, &type, &format, &n, &after,
                         &data) == Success &&
      data && format == 8)
    out.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  return out;
}
#endif

// The program's own icon, drawn at the size of the notification's from the accent the window opens with.
constexpr int iconSize = 128;
void setWindowIcon(SDL_Window* window, ui::Color accent) {
  std::vector<uint8_t> px = ui::iconRGBA(iconSize, accent);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), iconSize, iconSize, 32, iconSize * 4,
                                                      SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
}

// The native window for the taskbar calls and the dialogs: the HWND on Windows, nothing elsewhere.
void* nativeWindow(SDL_Window* window) {
#ifdef _WIN32
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WINDOWS) return info.info.win.window;
#else
  (void)window;
#endif
  return nullptr;
}

class SdlWindow : public app::Window {
 public:
  SdlWindow(SDL_Window* w, Placement& place, sys::Sender sender, double textScale)
      : window_(w), place_(&place), textScale_(textScale), attention_(nativeWindow(w), std::move(sender)) {
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  }
  ~SdlWindow() override {
    SDL_FreeCursor(arrow_);
    SDL_FreeCursor(hand_);
  }

  // The monitor's scale times the system's text size, as far as the window still fits the monitor's
  // work area.
  double scale() override {
    auto m = place_->monitor();
    return windowScale(place_->displayScale(), textScale_, m ? m->work : Box{}, m ? m->frameW : 0,
                       m ? m->frameH : 0);
  }

  std::pair<double, double> pointer() override {
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    double ratio = pixelRatio();
    return {mx * ratio, my * ratio};
  }

  // Hands over what poll gathered; the presses and keys go only once.
  app::Input input() override {
    app::Input in = std::move(in_);
    in_ = {};
    in_.closing = in.closing;
    in_.focused = in.focused;
    return in;
  }

  // Whether the system lost the window's contents (it was uncovered) since the last call.
  bool takeExposed() {
    bool e = exposed_;
    exposed_ = false;
    return e;
  }

  void setCursor(bool hand) override {
    if (hand == handShown_) return;
    handShown_ = hand;
    SDL_SetCursor(hand ? hand_ : arrow_);
  }

  void setTitle(const std::string& title) override {
    setWindowTitle(window_, title);
  }
  void* native() override {
    return nativeWindow(window_);
  }
  void notify(const std::string& summary) override {
    attention_.notify(summary);
  }
  void progress(bool running, int64_t step, int64_t steps) override {
    attention_.progress(running, step, steps);
  }
  Error setClipboard(const std::string& text) override {
    if (SDL_SetClipboardText(text.c_str()) != 0) return Error::msg(SDL_GetError());
    return {};
  }

  // Drains the event queue into the input of this tick. Presses come from the button events, with the
  // point each went down at, so that a tap whose press and release fall between two ticks still counts.
  void poll() {
    if (testController_) testController_->step();
    SDL_Event e;
    uint32_t now = SDL_GetTicks();
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
        in_.closing = true;
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) exposed_ = true;
      if (e.type == SDL_CONTROLLERDEVICEADDED) {
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
          controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
      }
      if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
        auto it = controllers_.find(e.cdevice.which);
        if (it != controllers_.end()) {
          SDL_GameControllerClose(it->second);
          controllers_.erase(it);
        }
      }
      translator_.take(e, pixelRatio(), now, in_.events);
    }
    translator_.repeat(now, in_.events);
    // What assistive technology asked goes the way of the window's own input.
    if (access_) {
      for (app::Event& asked : access_->take()) in_.events.push_back(std::move(asked));
    }
    in_.focused = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    in_.held = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
  }

  // The accessibility bridge, once the first frame is up; none when the system has no way to it.
  void startAccess() {
    std::string address;
#ifndef _WIN32
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) address = atSpiBusProperty(info.info.x11.display);
#endif
    access_ = startAccessBridge(nativeWindow(window_), address);
  }
  void stopAccess() { access_.reset(); }
  // Whether a bridge is serving, which wants the tree of every frame.
  bool serving() const { return access_ && access_->serving(); }
  // Hands the bridge the tree of the frame now shown.
  void publish(const app::AccessTree& tree) {
    if (!serving()) return;
    WindowPlace place;
    SDL_GetWindowPosition(window_, &place.x, &place.y);
    double ratio = pixelRatio();
    place.x = int(place.x * ratio);
    place.y = int(place.y * ratio);
    place.active = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    access_->publish(tree, place);
  }

  // Game controllers, once the first frame is up (the device scan costs the start-up nothing then):
  // those plugged in already arrive as added devices, and so do those plugged in later. A system
  // without the subsystem goes on without controllers.
  void startControllers() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      std::fprintf(stderr, "no game controllers: %s\n", SDL_GetError());
      return;
    }
    testController_ = TestController::fromEnvironment();
  }
  // Before SDL quits: the test's controller detached, every open one closed.
  void stopControllers() {
    testController_.reset();
    for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
    controllers_.clear();
  }

 private:
  double pixelRatio() { return place_->pixelRatio(); }

  SDL_Window* window_;
  Placement* place_;
  double textScale_;  // the system's text size, read once as the window opens
  SDL_Cursor* arrow_;
  SDL_Cursor* hand_;
  bool handShown_ = false;
  bool exposed_ = false;
  app::Input in_;
  InputTranslator translator_;
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;  // the open ones, by instance
  std::unique_ptr<TestController> testController_;
  std::unique_ptr<AccessBridge> access_;
  sys::Attention attention_;
};

}  // namespace

Error runWindow(app::App& a, const std::string& title, const std::function<void()>& afterFirstFrame) {
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The click that activates the window also presses what it lands on (SDL drops it by default).
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
#ifdef _WIN32
  // Per-monitor DPI awareness: Windows then gives the window logical pixels and a larger drawable, and
  // the scale factor is their ratio.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
#endif
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return Error::msg(SDL_GetError());
  // Hidden until the first layout has given it the size of its scale, so that nobody sees (or tests) a
  // window of the wrong size.
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, designWidth,
                       designHeight, SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!window) return Error::msg(SDL_GetError());
  auto output = FrameOutput::open(window);
  if (!output.ok()) return output.error();
  setWindowTitle(window, title);  // after the renderer, which may have made the window anew
  setWindowIcon(window, a.accent());
  std::unique_ptr<Placement> place = Placement::attach(window);
  SdlWindow screen(window, *place, a.sender(iconSize), sys::systemTextScale());
  a.attach(&screen);

  cairo_surface_t* surface = nullptr;
  int sw = 0, sh = 0;
  bool shown = false;
  Pacer pacer;
  for (;;) {
    screen.poll();
    auto [w, h] = a.Layout(designWidth, designHeight);
    bool fresh = !surface || w != sw || h != sh;
    if (fresh) {
      if (surface) cairo_surface_destroy(surface);
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      // The window is 900k by 580k device pixels, inside the work area of its monitor, its main button
      // included.
      place->fit(w, h);
      sw = w;
      sh = h;
      if (Error err = (*output)->resize(w, h)) return err;
      if (SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) SDL_ShowWindow(window);
    }
    if (!a.Update()) break;
    // Paint only what changed since the last frame: an idle window costs one copy of the view and one
    // comparison, the work screen between two seconds the rows of its moving highlight.
    app::View view = a.view();
    app::App::Repaint repaint = a.needsDraw(view);
    if (fresh) repaint = app::App::Repaint::all;
    int top = 0, bottom = sh;
    if (repaint == app::App::Repaint::highlight) std::tie(top, bottom) = a.highlightRows();
    if (repaint != app::App::Repaint::none) {
      a.paint(surface, view, top, bottom);
      cairo_surface_flush(surface);
      (*output)->show(cairo_image_surface_get_data(surface), size_t(cairo_image_surface_get_stride(surface)),
                      top, bottom);
      if (!shown) {
        if (afterFirstFrame) afterFirstFrame();
        screen.startControllers();
        screen.startAccess();
        place->testMonitorChange();
      }
      shown = true;
    }
    if (screen.serving()) screen.publish(a.accessTree(view));
    if (screen.takeExposed() && surface) {
      (*output)->again(cairo_image_surface_get_data(surface),
                       size_t(cairo_image_surface_get_stride(surface)));
    }
    pacer.wait();
  }
  a.attach(nullptr);
  screen.stopAccess();
  screen.stopControllers();
  if (surface) cairo_surface_destroy(surface);
  output->reset();
  place.reset();  // gives SDL back its window procedure
  SDL_DestroyWindow(window);
  SDL_Quit();
  return {};
}

}  // namespace kiln::platform
