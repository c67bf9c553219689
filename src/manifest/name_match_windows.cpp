#include "manifest/name_match.h"
#include "manifest/wildcard.h"

namespace kiln::manifest {

// A backslash separates paths on Windows, so here it is an ordinary character of a name.
NamePattern::NamePattern(std::string pattern)
    : pattern_(std::move(pattern)), valid_(wildcardValid(pattern_)), ascii_(false) {}

bool NamePattern::matches(const std::string& name) const {
  return valid_ && wildcardMatch(pattern_, name);
}

}  // namespace kiln::manifest
