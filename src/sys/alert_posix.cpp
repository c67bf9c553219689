#include <SDL.h>

#include <cstdio>

#include "sys/fatal.h"

namespace kiln::sys {

void alert(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "kiln installer", text.c_str(), nullptr);
}

}  // namespace kiln::sys
