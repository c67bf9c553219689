// What the application sees of its window: the scale factor, the input of this tick, the pointer shape
// and the title. The SDL window implements it; tests implement it with fixed values.
#pragma once

#include <string>

namespace kiln::app {

struct Input {
  double x = -1, y = -1;  // pointer position in device pixels of the drawing surface
  bool left = false;      // the left button is pressed now
  bool closing = false;   // the user asked to close the window
};

class Screen {
 public:
  virtual ~Screen() = default;
  // Device pixels per logical pixel of the monitor that shows the window, read on every frame.
  virtual double scale() = 0;
  virtual Input input() = 0;
  virtual void setCursor(bool hand) = 0;
  virtual void setTitle(const std::string& title) = 0;
};

}  // namespace kiln::app
