// The bridge from the frame's accessibility tree (app/access_tree.h) to the system's assistive
// technology: AT-SPI 2 on Linux (access_bridge_posix.cpp), UI Automation on Windows
// (access_bridge_windows.cpp). It answers on a thread of its own; the frame thread hands it each tree
// that changed and takes back what assistive technology asked (a press or a focus), as input events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/access_tree.h"
#include "app/window.h"

namespace kiln::platform {

// Where the window is and whether it has the keyboard, for the tree's screen coordinates and states.
struct WindowPlace {
  int x = 0, y = 0;  // the drawing surface's top left on the screen, in device pixels
  bool active = false;
  bool operator==(const WindowPlace&) const = default;
};

class AccessBridge {
 public:
  virtual ~AccessBridge() = default;
  // Frame thread. The tree of the frame now shown; the bridge tells assistive technology what changed.
  virtual void publish(const app::AccessTree& tree, WindowPlace place) = 0;
  // Frame thread. What assistive technology asked since the last call, oldest first.
  virtual std::vector<app::Event> take() = 0;
  // Any thread. False once the bridge has found no bus or lost it: trees need not be made for it.
  virtual bool serving() const = 0;
};

// Starts the bridge for the window (its native handle on Windows; on Linux busAddress is the
// accessibility bus's address from the window's AT_SPI_BUS property, empty when it has none). Returns
// nullptr when there is no bridge to be had; the program then runs without one.
std::unique_ptr<AccessBridge> startAccessBridge(void* nativeWindow, const std::string& busAddress);

}  // namespace kiln::platform
