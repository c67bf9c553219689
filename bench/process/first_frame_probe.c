/* Preloaded into a program under test: the first frame it shows through SDL (SDL_RenderPresent,
   SDL_UpdateWindowSurface or SDL_UpdateWindowSurfaceRects) is let through, then the time that call
   returned (CLOCK_MONOTONIC, nanoseconds) is written to the file KILN_FIRST_FRAME names and the process
   ends at once. Start-up measured this way is the same for every program that shows frames through SDL. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void shown(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* path = getenv("KILN_FIRST_FRAME");
  if (path) {
    FILE* f = fopen(path, "w");
    if (f) {
      fprintf(f, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
      fclose(f);
    }
  }
  _exit(0);
}

void SDL_RenderPresent(void* renderer) {
  void (*real)(void*) = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  if (real) real(renderer);
  shown();
}

int SDL_UpdateWindowSurface(void* window) {
  int (*real)(void*) = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
  if (real) real(window);
  shown();
  return 0;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
  int (*real)(void*, const void*, int) =
      (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
  if (real) real(window, rects, count);
  shown();
  return 0;
}
