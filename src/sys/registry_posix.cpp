#include "sys/registry.h"

namespace kiln::sys {

// There is no registry here: every value reads as empty, so searches fall through to the next place.
std::string regValue(const std::string&) { return ""; }

}  // namespace kiln::sys
