// A virtual game controller for the window tests (SDL's virtual joystick), driven by a file of
// commands that the test appends to. Only KILN_TEST_CONTROLLER, read once at start-up, makes one; the
// program's users never meet it.
//
// Each line of the file is one command, one a tick, taken once it is complete:
//   press NAME         the button down on this tick and up on the next (a, b, start, up, down, left, right)
//   axis NAME VALUE    the axis (leftx, lefty) to VALUE, -32768 to 32767, until the next command for it
//   detach, attach     the controller unplugged and plugged in again
#pragma once

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kiln::platform {

class TestController {
 public:
  // The controller KILN_TEST_CONTROLLER asks for, attached; null when the variable is unset or SDL
  // cannot attach one (said on standard error). The joystick subsystem must be initialised.
  static std::unique_ptr<TestController> fromEnvironment();
  ~TestController();
  TestController(const TestController&) = delete;
  TestController& operator=(const TestController&) = delete;
  // Once a tick, before the events are read: releases the buttons pressed on the last tick, or else
  // carries out the next command that arrived.
  void step();

 private:
  explicit TestController(std::string path) : path_(std::move(path)) {}
  bool attach();
  void detach();
  void command(const std::string& line);
  std::string path_;
  long read_ = 0;        // how far the file has been taken
  std::string partial_;  // a line not yet complete
  int device_ = -1;      // the virtual device's index while attached
  SDL_Joystick* joystick_ = nullptr;
  std::vector<int> down_;  // buttons to release on the next tick
};

}  // namespace kiln::platform
