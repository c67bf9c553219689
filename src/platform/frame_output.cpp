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
  shown_.clear();
  if (!renderer_) return {};
  if (texture_) SDL_DestroyTexture(texture_);
  // XRGB: the frame is opaque, so the texture is copied, not blended.
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!texture_) return Error::msg(SDL_GetError());
  return {};
}

void FrameOutput::show(const unsigned char* pixels, size_t stride, int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, h_);
  if (shown_.size() != stride * size_t(h_)) {
    shown_.assign(pixels, pixels + stride * size_t(h_));
    put(pixels, stride, 0, h_);
    return;
  }
  auto same = [&](int row) {
    size_t at = stride * size_t(row);
    return std::memcmp(pixels + at, shown_.data() + at, stride) == 0;
  };
  int first = top, last = bottom;
  while (first < last && same(first)) first++;
  while (last > first && same(last - 1)) last--;
  if (first == last) return;
  std::memcpy(shown_.data() + stride * size_t(first), pixels + stride * size_t(first),
              stride * size_t(last - first));
  put(pixels, stride, first, last);
}

void FrameOutput::again() {
  if (shown_.empty()) return;
  if (renderer_) {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    return;
  }
  put(shown_.data(), shown_.size() / size_t(h_), 0, h_);
}

void FrameOutput::put(const unsigned char* pixels, size_t stride, int first, int last) {
  const unsigned char* rows = pixels + stride * size_t(first);
  if (renderer_) {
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
    SDL_ConvertPixels(w, last - first, SDL_PIXELFORMAT_ARGB8888, rows, int(stride), s->format->format, dst,
                      s->pitch);
  }
  SDL_Rect r{0, first, w, last - first};
  SDL_UpdateWindowSurfaceRects(window_, &r, 1);
}

}  // namespace kiln::platform
