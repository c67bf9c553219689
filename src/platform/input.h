// SDL's input events as the application's (app/window.h): the left button's presses, keys, the mouse
// wheel, typed text, and a game controller's buttons and left stick, so that a controller goes through
// the same path as the keyboard.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/window.h"

namespace kiln::platform {

// The controller's left stick: past this (of 32767) it points; below the lower figure it lets go.
inline constexpr int stickDeadZone = 16000, stickRelease = 12000;
// A stick held in one direction moves again after this many milliseconds, then at the second interval.
inline constexpr uint32_t stickFirstRepeat = 400, stickRepeat = 120;

class InputTranslator {
 public:
  // Appends what e means to out. ratio: device pixels per window coordinate; now: SDL's milliseconds.
  void take(const SDL_Event& e, double ratio, uint32_t now, std::vector<app::Event>& out);
  // Once a tick after the events: a stick held past its dead zone repeats its direction.
  void repeat(uint32_t now, std::vector<app::Event>& out);

 private:
  void stick(uint32_t now, std::vector<app::Event>& out);
  int x_ = 0, y_ = 0;             // the left stick's axes
  std::optional<app::Key> held_;  // the direction it points in
  uint32_t next_ = 0;             // when it moves again
};

}  // namespace kiln::platform
