/*
 * Replays commands from a text file as input on an SDL virtual joystick. fromEnvironment() builds
 * the object and attaches the device; after that each step() either releases what the previous
 * press left in down_, or reads what was appended to the file, joins it to partial_ and hands at
 * most one complete line to command(). A command may detach the device, so joystick_ can be null
 * while reading goes on.
 */
#include "platform/test_controller.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace kiln::platform {
namespace {

int buttonNamed(const std::string& name) {
  static const std::pair<const char*, SDL_GameControllerButton> names[] = {
      {"a", SDL_CONTROLLER_BUTTON_A},
      {"b", SDL_CONTROLLER_BUTTON_B},
      {"start", SDL_CONTROLLER_BUTTON_START},
      {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
      {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
      {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
      {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
  };
  for (auto& [n, b] : names)
    if (name == n) return b;
  // A negative result makes command() report the line as unknown.
  return -1;
}

}  // namespace

std::unique_ptr<TestController> TestController::fromEnvironment() {
  const char* path = std::getenv("KILN_TEST_CONTROLLER");
  if (!path || !*path) return nullptr;
  std::unique_ptr<TestController> c(new TestController(path));
  if (!c->attach()) return nullptr;
  return c;
}

TestController::~TestController() {
  detach();
}

bool TestController::attach() {
  // A virtual device of the game controller type gets SDL's standard mapping: buttons and axes in the
  // order of SDL_GameControllerButton and SDL_GameControllerAxis.
  device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
  if (device_ < 0 || !(joystick_ = SDL_JoystickOpen(device_))) {
    std::fprintf(stderr, "KILN_TEST_CONTROLLER: %s\n", SDL_GetError());
    // The device was attached but could not be opened, so it is removed and device_ goes back to
    // -1, the state a later "attach" requires.
    if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
    device_ = -1;
    return false;
  }
  return true;
}

void TestController::detach() {
  // The handle is closed before its device is removed. With both fields reset a second call does
  // nothing, and emptying down_ keeps step() from releasing buttons on a closed joystick.
  if (joystick_) SDL_JoystickClose(joystick_);
  joystick_ = nullptr;
  if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
  device_ = -1;
  down_.clear();
}

void TestController::step() {
  // A tick that releases takes no command: the same button pressed again within one update of the
  // joystick would never be seen going up and down.
  if (!down_.empty()) {
    for (int b : down_) SDL_JoystickSetVirtualButton(joystick_, b, SDL_RELEASED);
    down_.clear();
    return;
  }
  FILE* f = std::fopen(path_.c_str(), "rb");
  if (!f) return;
  std::string got;
  if (std::fseek(f, read_, SEEK_SET) == 0) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) got.append(buf, n);
  }
  std::fclose(f);
  // The bytes count as read even when they end in half a line: after "press a\npre" the tail "pre"
  // waits in partial_ for its rest.
  read_ += long(got.size());
  partial_ += got;
  // One command a tick, so that each meets the frame the one before it changed.
  size_t end = partial_.find('\n');
  while (end != std::string::npos) {
    std::string line = partial_.substr(0, end);
    partial_.erase(0, end + 1);
    // Empty lines are dropped without using up the tick.
    if (!line.empty()) {
      command(line);
      break;
    }
    end = partial_.find('\n');
  }
}

void TestController::command(const std::string& line) {
  std::istringstream in(line);
  std::string verb, name;
  in >> verb >> name;
  if (verb == "attach") {
    if (device_ < 0) attach();
  } else if (verb == "detach") {
    detach();
  } else if (!joystick_) {
    std::fprintf(stderr, "KILN_TEST_CONTROLLER: no controller for \"%s\"\n", line.c_str());
  } else if (verb == "press" && buttonNamed(name) >= 0) {
    SDL_JoystickSetVirtualButton(joystick_, buttonNamed(name), SDL_PRESSED);
    down_.push_back(buttonNamed(name));
  } else if (verb == "axis" && (name == "leftx" || name == "lefty")) {
    // Stays 0 when the number is missing. The clamp below turns 40000 into 32767, which the cast
    // to Sint16 would otherwise wrap.
    long value = 0;
    in >> value;
    SDL_JoystickSetVirtualAxis(joystick_,
                               name == "leftx" ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_LEFTY,
                               Sint16(std::max(-32768L, std::min(32767L, value))));
  } else {
    std::fprintf(stderr, "KILN_TEST_CONTROLLER: unknown command \"%s\"\n", line.c_str());
  }
}

}  // namespace kiln::platform
