// Placeholder until desktop.cpp lands; delete this file then.
#include "app/app.h"
#include "ui/canvas.h"

namespace kiln::app {
void App::play(const std::string&) {}
void App::desktop() {}
void App::open(const std::string&) {}
std::string App::slug(std::string_view t) { return std::string(t); }
}  // namespace kiln::app
