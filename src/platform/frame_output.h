// Shows the frames the program draws on the CPU in an SDL window, a span of rows at a time, and only
// the rows that differ from what is on screen. On X11 the rows go straight into the window's own pixels,
// which the server takes through shared memory, and those pixels are what the next frame is compared
// with; elsewhere into a texture that SDL's renderer draws, beside a copy of the frame on screen.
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
  // Shows the frame again, whole: the system lost the window's contents. pixels as for show, the
  // frame last shown.
  void again(const unsigned char* pixels, size_t stride);

 private:
  explicit FrameOutput(SDL_Window* window) : window_(window) {}
  void put(const unsigned char* pixels, size_t stride, int first, int last);
  // Copies rows [first, last) into shown_ (all of the frame the first time).
  void keepShown(const unsigned char* pixels, size_t stride, int first, int last);
  // The window's own pixels when they hold the last frame shown, laid out as Cairo's; else nullptr.
  SDL_Surface* shownSurface();

  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;  // none: the window's own pixels
  SDL_Texture* texture_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // the window's pixels the last frame went into
  int surfaceW_ = 0, surfaceH_ = 0;
  int w_ = 0, h_ = 0;
  bool shownOnce_ = false;            // a frame was shown since the last resize
  std::vector<unsigned char> shown_;  // the frame on screen, where the window's pixels cannot say
};

}  // namespace kiln::platform
