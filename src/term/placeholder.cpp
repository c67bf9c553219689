// Placeholder until the pseudo-terminal runner lands; delete this file then.
#include "term/term.h"

namespace kiln::term {
Result<std::unique_ptr<Proc>> Start(const std::string&, const std::string&, const std::vector<std::string>&) {
  return Error::msg("not yet");
}
void Kill(int64_t) {}
Result<std::string> lookPath(const std::string& name) { return name; }
Result<Command::Finished> Command::run() const { return Error::msg("not yet"); }
Error Command::startReaped() const { return Error::msg("not yet"); }
std::string Clean(std::string_view s) { return std::string(s); }
std::string CleanCarry::feed(std::string_view chunk) { return std::string(chunk); }
// Nothing is ever pending, since feed returns each chunk whole.
std::string CleanCarry::flush() { return ""; }
}  // namespace kiln::term
