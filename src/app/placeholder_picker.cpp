// Placeholder until picker.cpp lands; delete this file then.
#include "app/app.h"
#include "ui/canvas.h"

namespace kiln::app {
void App::toPicker() { scr = scrPick; }
void App::pick(const manifest::Entry&) {}
void App::drawPick(ui::Frame&) {}
}  // namespace kiln::app
