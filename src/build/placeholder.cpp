// Placeholder until the console model lands; delete this file then.
#include "build/console.h"

namespace kiln::build {
void Console::reset(std::string text) {
  lines.assign(1, "");
  step = steps = 0;
  stepText = std::move(text);
}
void Console::out(std::string_view) {}
std::string logText(std::string_view s) { return std::string(s); }
std::string formatDuration(int64_t s) { return std::to_string(s) + "s"; }
}  // namespace kiln::build
