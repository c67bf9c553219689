// Shell-style name matching by the Windows rule, where a backslash is an ordinary character (it is the
// path separator there): "*" any run of characters, "?" one character, "[...]" one character of a class
// (ranges such as "a-z", negation by a leading "!" or "^", a "]" right after the opening bracket is a
// member). Names and patterns are UTF-8; a byte that is not part of a UTF-8 character counts as one
// character of its own. Letter case is exact.
#pragma once

#include <string_view>

namespace kiln::manifest {

// False for a pattern with a "[" that never closes.
bool wildcardValid(std::string_view pattern);

// True when name matches pattern. A malformed pattern matches nothing.
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace kiln::manifest
