#include "manifest/wildcard.h"

#include <gtest/gtest.h>

namespace kiln::manifest {
namespace {

TEST(Wildcard, MatchesByTheWindowsRule) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "", true},
      {"*", "Zorbo Rodi.cmd", true},
      {"Zorbo*", "Zorbo Rodi.cmd", true},
      {"Zorbo*", "zorbo dozo.cmd", false},  // letter case is exact
      {"*.cmd", "a.cmd.txt", false},
      {"*.cmd", "a.txt.cmd", true},
      {"a*b*c", "axxbyybzzc", true},
      {"a*b*c", "axxbyybzz", false},
      {"?", "\xc3\xb6", true},  // one character, two bytes
      {"??", "\xc3\xb6", false},
      {"z?rbo", "z\xc3\xb6rbo", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[^a-c]x", "ax", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[a-]", "-", true},
      {"[\xc3\xa0-\xc3\xbf]", "\xc3\xb6", true},  // ranges by code point
      {"a\\b", "a\\b", true},                     // a backslash is an ordinary character
      {"a\\*", "a\\xyz", true},
      {"a\\*", "a*", false},
      {"[\\]", "\\", true},
      {"x\\", "x\\", true},
      {"\xff?", "\xff\xfe", true},  // a stray byte is one character
      {"[", "[", false},            // malformed: matches nothing
      {"a[b", "a[b", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
  EXPECT_FALSE(wildcardValid("[a-"));
  EXPECT_TRUE(wildcardValid("x\\"));
  EXPECT_TRUE(
      wildcardValid("[]"
                    "]"));
}

}  // namespace
}  // namespace kiln::manifest
