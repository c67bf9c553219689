/*
 * Writes the text to stderr first, because the message box blocks until it is closed.
 */
#include <SDL.h>

#include <cstdio>

#include "sys/fatal.h"
#include "sys/product.h"

namespace kiln::sys {

void alert(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, productName, text.c_str(), nullptr);
}

}  // namespace kiln::sys
