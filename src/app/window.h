// What the application sees of its window: the scale factor, the input of this tick, the pointer shape,
// the title, and the ways to reach a user who looks elsewhere. The SDL window implements it; the headless
// loop and tests implement it with values of their own.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sys/error.h"
#include "ui/canvas.h"

namespace kiln::app {

// The keys the frame acts on. A game controller's buttons arrive as these too: the D-pad and the left
// stick as the arrows, A as enter, B as escape, Start as `main` (the page's main action). Ctrl+C is
// `interrupt`, which only the setup's console takes.
enum class Key {
  tab,
  backTab,
  enter,
  space,
  escape,
  up,
  down,
  left,
  right,
  pageUp,
  pageDown,
  home,
  end,
  backspace,
  main,
  interrupt,  // Ctrl+C
};

// One thing the user did during a tick, in the order it happened: a press of the left button at a point
// (device pixels of the drawing surface), a key, a turn of the mouse wheel, text typed (UTF-8), or what
// assistive technology asked of a target (known by its rectangle in logical pixels): to press it, as a
// click does, or to move the keyboard focus to it.
struct Event {
  enum Kind { press, key, scroll, text, activate, focus } kind = press;
  double x = 0, y = 0;  // press: where the button went down
  Key k = Key::tab;     // key: which
  double dy = 0;        // scroll: wheel notches away from the user (scrolling up), negative towards
  std::string typed;    // text: what was typed
  ui::Rect target{};    // activate, focus: the target

  static Event pressAt(double x, double y) { return {press, x, y, Key::tab, 0, {}}; }
  static Event keyOf(Key k) { return {key, 0, 0, k, 0, {}}; }
  static Event wheel(double dy) { return {scroll, 0, 0, Key::tab, dy, {}}; }
  static Event textOf(std::string s) { return {text, 0, 0, Key::tab, 0, std::move(s), {}}; }
  static Event activateOn(ui::Rect r) { return {activate, 0, 0, Key::tab, 0, {}, r}; }
  static Event focusOn(ui::Rect r) { return {focus, 0, 0, Key::tab, 0, {}, r}; }
};

// Device pixels to the logical point: truncate, divide by k, truncate.
inline std::pair<int, int> logicalPoint(double deviceX, double deviceY, double k) {
  double wx = std::trunc(deviceX), wy = std::trunc(deviceY);
  return {int(std::trunc(wx / k)), int(std::trunc(wy / k))};
}

// The input of one tick: what happened since the last tick, and whether the user asked to close the
// window. A press and release within one tick is one press; two presses are two, however short.
struct Input {
  std::vector<Event> events;
  bool closing = false;
  bool focused = true;  // the window has the keyboard focus (the user is looking at it)
  bool held = false;    // the left button is down now: a scroll bar pressed follows the pointer while it is
};

class Window {
 public:
  virtual ~Window() = default;
  // Device pixels per logical pixel of the monitor that shows the window, read on every frame.
  virtual double scale() = 0;
  // Where the pointer is now, in device pixels of the drawing surface (hover follows it).
  virtual std::pair<double, double> pointer() = 0;
  // The input of this tick; what it hands over is not handed again.
  virtual Input input() = 0;
  virtual void setCursor(bool hand) = 0;
  virtual void setTitle(const std::string& title) = 0;
  // The system's own handle of the window (an HWND on Windows), for the dialogs it owns; nullptr when
  // there is none.
  virtual void* native() { return nullptr; }
  // Puts text into the system's clipboard; the window library's error when it cannot.
  virtual Error setClipboard(const std::string& text) {
    (void)text;
    return Error::msg("this window has no clipboard");
  }
  // Tells a user who looks at another window that something ended: a desktop notification with this
  // summary, or the taskbar button flashing on Windows.
  virtual void notify(const std::string& summary) { (void)summary; }
  // A running build's progress where the system shows one (the taskbar button on Windows): done of
  // total (the work page's bar in thousandths), total 0 while the step count is not known yet; running
  // false removes it.
  virtual void progress(bool running, int64_t step, int64_t steps) { (void)running, (void)step, (void)steps; }
};

}  // namespace kiln::app
