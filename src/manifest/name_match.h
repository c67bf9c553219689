// Shell-style matching of one file name against one pattern: "*" any run of characters, "?" one
// character, "[...]" one character of a class (ranges, negation by a leading "!" or "^"), and a
// backslash that makes the next character literal; on Windows the backslash is an ordinary character
// (wildcard.h). Names are compared as UTF-8 characters with exact letter case; callers lower-case both
// sides for a match that ignores case.
#pragma once

#include <string>

namespace kiln::manifest {

class NamePattern {
 public:
  explicit NamePattern(std::string pattern);
  // False for a pattern with a "[" that never closes or (not on Windows) with a lone backslash at its end.
  bool valid() const { return valid_; }
  // True when name matches. A malformed pattern matches nothing.
  bool matches(const std::string& name) const;

 private:
  std::string pattern_;
  bool valid_;
  bool ascii_;  // all single-byte characters: matched without switching to the UTF-8 locale
};

}  // namespace kiln::manifest
