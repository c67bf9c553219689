// What the application sees of its window: the scale factor, the input of this tick, the pointer shape,
// the title, and the ways to reach a user who looks elsewhere. The SDL window implements it; tests
// implement it with fixed values.
#pragma once

#include <cstdint>
#include <string>

namespace kiln::app {

struct Input {
  double x = -1, y = -1;  // pointer position in device pixels of the drawing surface
  bool left = false;      // the left button is pressed now
  bool closing = false;   // the user asked to close the window
  bool focused = true;    // the window has the keyboard focus (the user is looking at it)
};

class Screen {
 public:
  virtual ~Screen() = default;
  // Device pixels per logical pixel of the monitor that shows the window, read on every frame.
  virtual double scale() = 0;
  virtual Input input() = 0;
  virtual void setCursor(bool hand) = 0;
  virtual void setTitle(const std::string& title) = 0;
  // Tells a user who looks at another window that something ended: a desktop notification with this
  // summary, or the taskbar button flashing on Windows.
  virtual void notify(const std::string& summary) { (void)summary; }
  // A running build's progress where the system shows one (the taskbar button on Windows): step of steps,
  // steps 0 while the count is not known yet; running false removes it.
  virtual void progress(bool running, int64_t step, int64_t steps) { (void)running, (void)step, (void)steps; }
};

}  // namespace kiln::app
