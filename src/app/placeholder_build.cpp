// Placeholder until build.cpp lands; delete this file then.
#include "app/app.h"
#include "ui/canvas.h"

namespace kiln::app {
void App::build() {}
int64_t App::runBuild(Run&) { return -1; }
void App::finish(int64_t, Run&) {}
void App::cancel() {}
void App::setReason(const std::string&) {}
void App::out(std::string_view, int) {}
}  // namespace kiln::app
