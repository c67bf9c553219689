// kiln_bench_sdl_minimal [--renderer]: the least an SDL2 program does to show a frame: a 900 by 580
// window and one frame of the background colour, then it waits to be closed. The peer of the installer's
// start-up. By default it shows the frame the way the installer does (on X11 the window's own pixels,
// elsewhere SDL's renderer); --renderer uses SDL's default renderer everywhere.
#include <SDL.h>

#include <cstring>

int main(int argc, char** argv) {
  bool renderer = argc > 1 && std::strcmp(argv[1], "--renderer") == 0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 900, 580,
                                        SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return 1;
  const char* video = SDL_GetCurrentVideoDriver();
  if (!renderer && video && std::strcmp(video, "x11") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s) return 1;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 16, 19, 26));
    SDL_UpdateWindowSurface(window);
  } else {
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, 0);
    if (!r) return 1;
    SDL_SetRenderDrawColor(r, 16, 19, 26, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
  }
  for (SDL_Event e;;) {
    if (SDL_WaitEvent(&e) && e.type == SDL_QUIT) break;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
