// Shows the frames the program draws on the CPU in an SDL window, a span of rows at a time, and only
// the rows that differ from what is on screen. On X11 the rows go straight into the window's own pixels,
// which the server takes through shared memory; elsewhere into a texture that SDL's renderer draws.
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

#include "sys/error.h"

namespace kiln::platform {

class FrameOutput {
 public:
  // Fails with SDL's error.
  static Result<std::unique_ptr<FrameOutput>> open(SDL_Window* window);
  ~FrameOutput();
  FrameOutput(const FrameOutput&) = delete;
  FrameOutput& operator=(const FrameOutput&) = delete;

  // Frames are w by h device pixels from now on; the next show() shows all of the frame.
  Error resize(int w, int h);
  // Shows those of the frame's rows in [top, bottom) that differ from the rows on screen. pixels is a
  // Cairo ARGB32 image of the size given to resize, opaque.
  void show(const unsigned char* pixels, size_t stride, int top, int bottom);
  // Shows the last frame again, whole: the system lost the window's contents.
  void again();

 private:
  explicit FrameOutput(SDL_Window* window) : window_(window) {}
  void put(const unsigned char* pixels, size_t stride, int first, int last);

  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;  // none: the window's own pixels
  SDL_Texture* texture_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // the window's pixels the last frame went into
  int surfaceW_ = 0, surfaceH_ = 0;
  int w_ = 0, h_ = 0;
  std::vector<unsigned char> shown_;  // the frame on screen; empty before the first
};

}  // namespace kiln::platform
