#include "platform/input.h"

#include <cstdlib>
#include <optional>

namespace kiln::platform {
namespace {

using app::Key;

// The keys the frame acts on. A held Tab, arrow, Page Up/Down, Home, End or Backspace repeats; a held
// Enter, Space, Escape or Ctrl+C does not.
std::optional<Key> keyOf(const SDL_KeyboardEvent& k) {
  bool shift = (k.keysym.mod & KMOD_SHIFT) != 0;
  auto once = [&](Key key) { return k.repeat ? std::nullopt : std::optional<Key>(key); };
  switch (k.keysym.sym) {
    case SDLK_TAB:
      return shift ? Key::backTab : Key::tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return once(Key::enter);
    case SDLK_SPACE:
      return once(Key::space);
    case SDLK_ESCAPE:
      return once(Key::escape);
    case SDLK_UP:
      return Key::up;
    case SDLK_DOWN:
      return Key::down;
    case SDLK_LEFT:
      return Key::left;
    case SDLK_RIGHT:
      return Key::right;
    case SDLK_PAGEUP:
      return Key::pageUp;
    case SDLK_PAGEDOWN:
      return Key::pageDown;
    case SDLK_HOME:
      return Key::home;
    case SDLK_END:
      return Key::end;
    case SDLK_BACKSPACE:
      return Key::backspace;
    case SDLK_c:
      return (k.keysym.mod & KMOD_CTRL) != 0 ? once(Key::interrupt) : std::nullopt;
    default:
      return std::nullopt;
  }
}

// A controller's buttons: the D-pad as the arrows, A presses, B goes back, Start is the main action.
std::optional<Key> buttonOf(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return Key::up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return Key::down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return Key::left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return Key::right;
    case SDL_CONTROLLER_BUTTON_A:
      return Key::enter;
    case SDL_CONTROLLER_BUTTON_B:
      return Key::escape;
    case SDL_CONTROLLER_BUTTON_START:
      return Key::main;
    default:
      return std::nullopt;
  }
}

}  // namespace

void InputTranslator::take(const SDL_Event& e, double ratio, uint32_t now, std::vector<app::Event>& out) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT)
        out.push_back(app::Event::pressAt(e.button.x * ratio, e.button.y * ratio));
      break;
    case SDL_MOUSEWHEEL: {
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (notches != 0) out.push_back(app::Event::wheel(notches));
      break;
    }
    case SDL_KEYDOWN:
      if (auto k = keyOf(e.key)) out.push_back(app::Event::keyOf(*k));
      break;
    case SDL_TEXTINPUT:
      out.push_back(app::Event::textOf(e.text.text));
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (auto k = buttonOf(e.cbutton.button)) out.push_back(app::Event::keyOf(*k));
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) x_ = e.caxis.value;
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) y_ = e.caxis.value;
      stick(now, out);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      x_ = y_ = 0;  // a stick that was held lets go with its controller
      held_.reset();
      break;
    default:
      break;
  }
}

// The stick points along its larger axis once that passes the dead zone, and keeps pointing until it
// falls below the release figure; a new direction moves at once.
void InputTranslator::stick(uint32_t now, std::vector<app::Event>& out) {
  int ax = std::abs(x_), ay = std::abs(y_);
  std::optional<Key> dir;
  if (std::max(ax, ay) >= stickDeadZone) {
    dir = ax >= ay ? (x_ > 0 ? Key::right : Key::left) : (y_ > 0 ? Key::down : Key::up);
  } else if (held_ && std::max(ax, ay) >= stickRelease) {
    dir = held_;
  }
  if (dir == held_) return;
  held_ = dir;
  if (dir) {
    out.push_back(app::Event::keyOf(*dir));
    next_ = now + stickFirstRepeat;
  }
}

void InputTranslator::repeat(uint32_t now, std::vector<app::Event>& out) {
  if (!held_ || int32_t(now - next_) < 0) return;
  out.push_back(app::Event::keyOf(*held_));
  next_ = now + stickRepeat;
}

}  // namespace kiln::platform
