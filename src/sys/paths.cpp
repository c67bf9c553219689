/*
 * Wraps homeDir() so that paths built on an empty result become relative to the working directory.
 */
#include "sys/paths.h"

namespace kiln::sys {

std::string home() {
  std::string h = homeDir();
  return h.empty() ? "." : h;
}

}  // namespace kiln::sys
