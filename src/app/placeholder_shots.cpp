// Placeholder until shots.cpp lands; delete this file then.
#include "app/app.h"
#include "ui/canvas.h"

namespace kiln::app {
void App::shotScene() { quitting = true; }
void App::saveShot(cairo_surface_t*) {}
}  // namespace kiln::app
