#include "platform/frame_output.h"

#include <algorithm>
#include <cstring>

namespace kiln::platform {
namespace {

bool sameLayoutAsCairo(Uint32 format) {
  // Cairo's ARGB32 is a native 32-bit 0xAARRGGBB; an opaque frame reads the same as XRGB.
  return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
}

}  // namespace

Result<std::unique_ptr<FrameOutput>> FrameOutput::open(SDL_Window* window) {
  std::unique_ptr<FrameOutput> out(new FrameOutput(window));
  const char* video = SDL_GetCurrentVideoDriver();
  if (video && std::strcmp(video, "x11") == 0) {
    // Without this SDL backs the window's pixels with a GL texture, a third of a core under software GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window)) return out;
  }
  out->renderer_ = SDL_CreateRenderer(window, -1, 0);
  if (!out->renderer_) return Error::msg(SDL_GetError());
  return out;
}

FrameOutput::~FrameOutput() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

Error FrameOutput::resize(int w, int h) {
  w_ = w;
  h_ = h;
  shownOnce_ = false;
  shown_.clear();
  if (!renderer_) return {};
  if (texture_) SDL_DestroyTexture(texture_);
  // XRGB: the frame is opaque, so the texture is copied, not blended.
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!texture_) return Error::msg(SDL_GetError());
  return {};
}

SDL_Surface* FrameOutput::shownSurface() {
  if (renderer_ || !shownOnce_) return nullptr;
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  // SDL makes the pixels anew after the window changed size: then they hold nothing shown.
  if (!s || s != surface_ || s->w != surfaceW_ || s->h != surfaceH_ || s->w < w_ || s->h < h_) return nullptr;
  return sameLayoutAsCairo(s->format->format) ? s : nullptr;
}

void FrameOutput::show(const unsigned char* pixels, size_t stride, int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, h_);
  const unsigned char* before = nullptr;  // the frame on screen
  size_t beforeStride = stride;
  if (SDL_Surface* s = shownSurface()) {
    before = static_cast<const unsigned char*>(s->pixels);
    beforeStride = size_t(s->pitch);
  } else if (shownOnce_ && shown_.size() == stride * size_t(h_)) {
    before = shown_.data();
  }
  if (!before) {
    put(pixels, stride, 0, h_);
    return;
  }
  const size_t rowBytes = size_t(w_) * 4;
  auto same = [&](int row) {
    return std::memcmp(pixels + stride * size_t(row), before + beforeStride * size_t(row), rowBytes) == 0;
  };
  int first = top, last = bottom;
  while (first < last && same(first)) first++;
  while (last > first && same(last - 1)) last--;
  if (first == last) return;
  put(pixels, stride, first, last);
}

void FrameOutput::again(const unsigned char* pixels, size_t stride) {
  if (!shownOnce_) return;
  if (renderer_) {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    return;
  }
  put(pixels, stride, 0, h_);
}

void FrameOutput::keepShown(const unsigned char* pixels, size_t stride, int first, int last) {
  if (shown_.size() != stride * size_t(h_)) {
    shown_.assign(pixels, pixels + stride * size_t(h_));
    return;
  }
  std::memcpy(shown_.data() + stride * size_t(first), pixels + stride * size_t(first),
              stride * size_t(last - first));
}

void FrameOutput::put(const unsigned char* pixels, size_t stride, int first, int last) {
  const unsigned char* rows = pixels + stride * size_t(first);
  shownOnce_ = true;
  if (renderer_) {
    keepShown(pixels, stride, first, last);
    SDL_Rect r{0, first, w_, last - first};
    SDL_UpdateTexture(texture_, &r, rows, int(stride));
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);  // the whole window: no clear needed
    SDL_RenderPresent(renderer_);
    return;
  }
  // The window's pixels; SDL makes them anew after the window changed size, and then all rows go.
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return;
  if (s != surface_ || s->w != surfaceW_ || s->h != surfaceH_) {
    surface_ = s;
    surfaceW_ = s->w;
    surfaceH_ = s->h;
    first = 0;
    last = h_;
    rows = pixels;
  }
  int w = std::min(w_, s->w);
  last = std::min(last, s->h);
  if (first >= last || w <= 0) return;
  auto* dst = static_cast<unsigned char*>(s->pixels) + size_t(s->pitch) * size_t(first);
  if (sameLayoutAsCairo(s->format->format)) {
    for (int y = first; y < last; y++) {
      std::memcpy(dst, rows, size_t(w) * 4);
      dst += s->pitch;
      rows += stride;
    }
  } else {
    keepShown(pixels, stride, first, last);
    SDL_ConvertPixels(w, last - first, SDL_PIXELFORMAT_ARGB8888, rows, int(stride), s->format->format, dst,
                      s->pitch);
  }
  SDL_Rect r{0, first, w, last - first};
  SDL_UpdateWindowSurfaceRects(window_, &r, 1);
}

}  // namespace kiln::platform
