// The setup's console as a target of the keyboard: while it has the focus (showing the details gives it
// the focus, and so does a press on it), what the user types goes to the running setup as a terminal's
// keys send it, so that a setup that waits on its input ("Press Enter", a question) can be answered.
//
//   text              as typed (UTF-8)
//   Enter, Backspace  "\r", "\x7f"
//   Ctrl+C            "\x03" (the terminal interrupts the setup)
//   arrows            ESC "[A", "[B", "[C", "[D"; Home, End, Page Up/Down as a terminal sends them
//   Tab, Shift+Tab    leave the console as they leave any target
//   Escape            leaves the console for the next target (the details toggle)
#include <optional>

#include "app/app.h"

namespace kiln::app {

namespace {

// What a terminal sends for k; none for the keys the console leaves to the page.
std::optional<std::string_view> terminalBytes(Key k) {
  switch (k) {
    case Key::enter:
      return "\r";
    case Key::backspace:
      return "\x7f";
    case Key::interrupt:
      return "\x03";
    case Key::up:
      return "\x1b[A";
    case Key::down:
      return "\x1b[B";
    case Key::right:
      return "\x1b[C";
    case Key::left:
      return "\x1b[D";
    case Key::home:
      return "\x1b[H";
    case Key::end:
      return "\x1b[F";
    case Key::pageUp:
      return "\x1b[5~";
    case Key::pageDown:
      return "\x1b[6~";
    case Key::space:  // its text comes as well, and is sent
      return "";
    case Key::tab:
    case Key::backTab:
    case Key::escape:
    case Key::main:
      break;
  }
  return std::nullopt;
}

}  // namespace

bool App::consoleFocused() const {
  const ui::Hit* at = focused();
  return at && at->id == consoleTarget;
}

void App::focusConsole() {
  focus_ = Focus{{}, consoleTarget};
  focusPage_ = page_;
}

bool App::toConsole(const Event& e) {
  if (!consoleFocused()) return false;
  if (e.kind == Event::text) {
    run_.write(e.typed);
    return true;
  }
  if (e.kind != Event::key) return false;
  keyboard_ = true;
  if (e.k == Key::escape) {
    key(Key::tab);
    return true;
  }
  std::optional<std::string_view> bytes = terminalBytes(e.k);
  if (!bytes) return false;
  if (!bytes->empty()) run_.write(*bytes);
  return true;
}

}  // namespace kiln::app
