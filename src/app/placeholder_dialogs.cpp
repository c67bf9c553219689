// Placeholder until dialogs.cpp lands; delete this file then.
#include "app/app.h"
#include "ui/canvas.h"

namespace kiln::app {
void App::pickFolder(const std::string&, std::function<void(std::string)>) {}
void App::chooseGame() {}
void App::chooseRoot() {}
}  // namespace kiln::app
