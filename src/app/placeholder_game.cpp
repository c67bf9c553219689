// Placeholder until game.cpp lands; delete this file then.
#include "app/app.h"
#include "ui/canvas.h"

namespace kiln::app {
void App::load(manifest::Manifest mf) { m = std::move(mf); }
std::string App::repoDir() const { return ""; }
void App::save() {}
void App::findLaunchers() {}
}  // namespace kiln::app
