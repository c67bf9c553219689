/*
 * Checks how InputTranslator turns SDL events into the application's, without a window or a
 * device: small builders make SDL events by hand, and the events that come out are flattened to a
 * string to compare. The first test gives each event to a translator of its own, so the cases
 * can't affect one another. The second feeds one translator a sequence of stick positions and
 * clock values, where each expectation depends on the state the earlier steps left. Time is passed
 * in as a plain number, so nothing sleeps.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kiln::platform {
namespace {

using app::Event;
using app::Key;

SDL_Event keyDown(SDL_Keycode sym, uint16_t mod = KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}
// Only the event type tells a press from a release here: cbutton.state stays 0 in both.
SDL_Event button(SDL_GameControllerButton b, bool down = true) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.button = uint8_t(b);
  return e;
}
// The value must fit SDL's signed 16 bits, -32768 to 32767, or the cast changes it.
SDL_Event axis(SDL_GameControllerAxis a, int value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = uint8_t(a);
  e.caxis.value = Sint16(value);
  return e;
}

// What the events say, one word each: "key:N", "press:X,Y", "wheel:N", "text:S".
std::string said(const std::vector<Event>& events) {
  std::string out;
  for (const Event& e : events) {
    // Words are parted by a space, so an empty result means no event at all, and an event too many
    // shows up as an extra word.
    if (!out.empty()) out += " ";
    switch (e.kind) {
      case Event::key:
        out += "key:" + std::to_string(int(e.k));
        break;
      case Event::press:
        out += "press:" + std::to_string(int(e.x)) + "," + std::to_string(int(e.y));
        break;
      case Event::scroll:
        out += "wheel:" + std::to_string(int(e.dy));
        break;
      case Event::text:
        out += "text:" + e.typed;
        break;
      case Event::activate:
      case Event::focus:
        out += "target";  // assistive technology's: never made from the window's events
        break;
    }
  }
  return out;
}
// Must spell a key exactly as said does, since the two strings are compared.
std::string k(Key key) {
  return "key:" + std::to_string(int(key));
}

// The keyboard, the mouse and a controller's buttons: each event as the frame gets it.
TEST(Input, EachEventAsTheFrameGetsIt) {
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_LEFT;
  press.button.x = 100;
  press.button.y = 40;
  SDL_Event right = press;
  right.button.button = SDL_BUTTON_RIGHT;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -2;
  SDL_Event flipped = wheel;
  // The wheel still says -2; only the direction differs, and the expected sign turns to 2.
  flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "é");
  struct Case {
    SDL_Event e;
    std::string want;
  } cases[] = {
      {press, "press:200,80"},  // at ratio 2
      {right, ""},
      {wheel, "wheel:-2"},
      {flipped, "wheel:2"},
      {text, "text:é"},
      {keyDown(SDLK_TAB), k(Key::tab)},
      {keyDown(SDLK_TAB, KMOD_LSHIFT), k(Key::backTab)},
      {keyDown(SDLK_TAB, KMOD_NONE, true), k(Key::tab)},
      {keyDown(SDLK_RETURN), k(Key::enter)},
      {keyDown(SDLK_KP_ENTER), k(Key::enter)},
      {keyDown(SDLK_RETURN, KMOD_NONE, true), ""},  // a held Enter presses once
      {keyDown(SDLK_SPACE, KMOD_NONE, true), ""},
      {keyDown(SDLK_ESCAPE), k(Key::escape)},
      {keyDown(SDLK_UP), k(Key::up)},
      {keyDown(SDLK_DOWN, KMOD_NONE, true), k(Key::down)},  // a held arrow repeats
      {keyDown(SDLK_LEFT), k(Key::left)},
      {keyDown(SDLK_RIGHT), k(Key::right)},
      {keyDown(SDLK_PAGEUP), k(Key::pageUp)},
      {keyDown(SDLK_PAGEDOWN), k(Key::pageDown)},
      {keyDown(SDLK_HOME), k(Key::home)},
      {keyDown(SDLK_END), k(Key::end)},
      {keyDown(SDLK_BACKSPACE), k(Key::backspace)},
      {keyDown(SDLK_a), ""},  // letters come as text
      {keyDown(SDLK_c, KMOD_LCTRL), k(Key::interrupt)},
      {keyDown(SDLK_c, KMOD_LCTRL, true), ""},
      {keyDown(SDLK_c), ""},
      {button(SDL_CONTROLLER_BUTTON_DPAD_UP), k(Key::up)},
      {button(SDL_CONTROLLER_BUTTON_DPAD_DOWN), k(Key::down)},
      {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), k(Key::left)},
      {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), k(Key::right)},
      {button(SDL_CONTROLLER_BUTTON_A), k(Key::enter)},
      {button(SDL_CONTROLLER_BUTTON_B), k(Key::escape)},
      {button(SDL_CONTROLLER_BUTTON_START), k(Key::main)},
      {button(SDL_CONTROLLER_BUTTON_A, false), ""},  // the release does nothing
      {button(SDL_CONTROLLER_BUTTON_Y), ""},
  };
  for (const Case& c : cases) {
    InputTranslator t;
    std::vector<Event> out;
    t.take(c.e, 2, 0, out);
    EXPECT_EQ(said(out), c.want) << "event type " << c.e.type;
  }
}

// The left stick: nothing inside the dead zone; past it the larger axis points once, then again after
// the first delay and at each interval while it is held; back below the release figure it lets go, and a
// new direction moves at once. An unplugged controller's stick lets go too.
TEST(Input, TheStickPointsPastItsDeadZoneAndRepeatsWhileHeld) {
  InputTranslator t;
  std::vector<Event> out;
  // take appends, so the list is emptied first and each result holds this step's events alone.
  auto at = [&](uint32_t now, SDL_GameControllerAxis a, int v) {
    out.clear();
    t.take(axis(a, v), 1, now, out);
    return said(out);
  };
  auto tick = [&](uint32_t now) {
    out.clear();
    t.repeat(now, out);
    return said(out);
  };
  EXPECT_EQ(at(0, SDL_CONTROLLER_AXIS_LEFTY, stickDeadZone - 1), "");
  // The dead zone's edge itself, 16000, already points. The move at 10 sets the first repeat for
  // 10 + 400 = 410, so 409 gives nothing, and the next comes at 410 + 120 = 530.
  EXPECT_EQ(at(10, SDL_CONTROLLER_AXIS_LEFTY, stickDeadZone), k(Key::down));
  EXPECT_EQ(at(20, SDL_CONTROLLER_AXIS_LEFTY, 32767), "") << "still down: no second move";
  EXPECT_EQ(tick(10 + stickFirstRepeat - 1), "");
  EXPECT_EQ(tick(10 + stickFirstRepeat), k(Key::down));
  EXPECT_EQ(tick(10 + stickFirstRepeat + stickRepeat - 1), "");
  EXPECT_EQ(tick(10 + stickFirstRepeat + stickRepeat), k(Key::down));
  EXPECT_EQ(at(1000, SDL_CONTROLLER_AXIS_LEFTY, stickRelease), "");
  // The interval after 530 ran out at 650 and more have passed by 1000, yet one move is expected,
  // not one for each interval missed.
  EXPECT_EQ(tick(1000), k(Key::down)) << "held above the release figure: it still repeats";
  EXPECT_EQ(at(1001, SDL_CONTROLLER_AXIS_LEFTY, stickRelease - 1), "");
  EXPECT_EQ(tick(5000), "") << "let go: no repeat";
  EXPECT_EQ(at(5010, SDL_CONTROLLER_AXIS_LEFTY, -20000), k(Key::up));
  // The vertical axis is still at -20000, so 30000 sideways wins by size, sign aside.
  EXPECT_EQ(at(5020, SDL_CONTROLLER_AXIS_LEFTX, 30000), k(Key::right)) << "the larger axis points";
  // Straight from right to left without a stop in the middle: a changed direction doesn't wait for
  // the repeat delay.
  EXPECT_EQ(at(5030, SDL_CONTROLLER_AXIS_LEFTX, -30000), k(Key::left));
  EXPECT_EQ(at(5040, SDL_CONTROLLER_AXIS_RIGHTX, 30000), "") << "the right stick moves nothing";

  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  out.clear();
  t.take(removed, 1, 5050, out);
  EXPECT_EQ(tick(9000), "") << "an unplugged stick lets go";
  // The horizontal axis was last at -30000, which would outweigh 20000 and point left; getting
  // down shows that the removal cleared the stored axes as well as the held direction.
  EXPECT_EQ(at(9010, SDL_CONTROLLER_AXIS_LEFTY, 20000), k(Key::down)) << "and starts from the middle";
}

}  // namespace
}  // namespace kiln::platform
