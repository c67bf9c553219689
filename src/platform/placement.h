// How the system holds the window: the scale of the monitor that shows it, that monitor's work area and
// the frame around the window, and the window's size and place, in the monitor's device pixels. On
// Windows (per-monitor DPI awareness) it follows the window from monitor to monitor, WM_DPICHANGED
// (placement_windows.cpp); elsewhere the scale is X11's Xft.dpi or the ratio of the drawable to the
// window (placement_posix.cpp).
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>

#include "platform/window_scale.h"

namespace kiln::platform {

// The monitor that shows the window, in its device pixels.
struct MonitorArea {
  Box work;                    // what taskbars, panels and docks leave free
  int frameW = 0, frameH = 0;  // what the system's frame (borders, title bar) adds to the window
};

class Placement {
 public:
  // Takes over the placing of the window, which must outlive what this returns (never null).
  static std::unique_ptr<Placement> attach(SDL_Window* window);
  virtual ~Placement() = default;
  // Device pixels per logical pixel of the monitor that shows the window.
  virtual double displayScale() = 0;
  // Device pixels per unit of SDL's window coordinates (the mouse's position, the window's place).
  virtual double pixelRatio() = 0;
  // The monitor's work area and the window's frame; nullopt when the system does not say.
  virtual std::optional<MonitorArea> monitor() = 0;
  // Gives the window an inside of w by h device pixels and moves it, frame and all, into its monitor's
  // work area where it would then lie partly outside.
  virtual void fit(int w, int h) = 0;
  // For the window tests, once the first frame is up: on Windows, when KILN_TEST_DPI names a DPI, the
  // window gets what Windows sends as it is moved onto a monitor of that DPI (Wine sends none).
  // Nothing elsewhere.
  virtual void testMonitorChange() {}
};

}  // namespace kiln::platform
