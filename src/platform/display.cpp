/*
 * Starts SDL's video subsystem briefly to learn which driver it picks, then stops it.
 */
#include "platform/display.h"

#include <SDL.h>

namespace kiln::platform {

bool invisibleDriver(const std::string& driver) {
  return driver == "offscreen" || driver == "dummy";
}

bool displayReachable(const std::string& driverAsked) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // A driver asked for by name counts as reachable once it starts.
  const bool reachable = driverAsked.empty() ? !invisibleDriver(driver ? driver : "") : true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return reachable;
}

}  // namespace kiln::platform
