/*
 * Checks how the code host's base addresses come out of the environment and how names and
 * references turn into URL path text. The environment tests set variables through ScopedEnv
 * objects first and then call fromEnvironment(). The escaping tests run tables of input and wanted
 * text through escapeSegment(), escapeRepo() and escapeRef().
 */
#include "fetch/hosts.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace kiln::fetch {
namespace {

using kiln::testing::ScopedEnv;

TEST(Hosts, PublicDefaults) {
  ScopedEnv web("KILN_WEB_BASE", nullptr), api("KILN_API_BASE", ""), raw("KILN_RAW_BASE", nullptr);
  const HostOptions o = fromEnvironment();
  EXPECT_EQ(o.web, "https://github.com/");
  EXPECT_EQ(o.api, "https://api.github.com");
  EXPECT_EQ(o.raw, "https://raw.githubusercontent.com");
  // The literals above pin the addresses themselves; these comparisons keep fromEnvironment() and
  // a default-constructed HostOptions from drifting apart.
  EXPECT_EQ(o.web, HostOptions{}.web);
  EXPECT_EQ(o.api, HostOptions{}.api);
  EXPECT_EQ(o.raw, HostOptions{}.raw);
}

TEST(Hosts, EnvironmentOverridesWithTheSlashMended) {
  {
    // The web base gains a slash because owner/name is joined straight to it; the other two lose
    // theirs, even a double one, because the text joined to them begins with "/".
    ScopedEnv web("KILN_WEB_BASE", "http://127.0.0.1:8080"), api("KILN_API_BASE", "http://127.0.0.1:8080/"),
        raw("KILN_RAW_BASE", "http://mirror/raw//");
    const HostOptions o = fromEnvironment();
    EXPECT_EQ(o.web, "http://127.0.0.1:8080/");
    EXPECT_EQ(o.api, "http://127.0.0.1:8080");
    EXPECT_EQ(o.raw, "http://mirror/raw");
  }
  ScopedEnv web("KILN_WEB_BASE", "http://mirror/web/");
  EXPECT_EQ(fromEnvironment().web, "http://mirror/web/");
}

TEST(Hosts, Escaping) {
  // A "%" is itself escaped (to "%25"), and a two-byte UTF-8 letter gives two escapes, one per
  // byte. Dots pass unchanged, so ".." has to be refused elsewhere: escapeRef() does that.
  const std::vector<std::pair<std::string, std::string>> segments = {
      {"v1.2.3-rc_1~x", "v1.2.3-rc_1~x"},
      {"feature/x", "feature%2Fx"},
      {"a b?c#d%", "a%20b%3Fc%23d%25"},
      {"..", ".."},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
  };
  for (const auto& [in, want] : segments) EXPECT_EQ(escapeSegment(in), want) << in;
  EXPECT_EQ(escapeRepo("owner/name"), "owner/name");
  EXPECT_EQ(escapeRepo("own er/na?me"), "own%20er/na%3Fme");
  EXPECT_EQ(escapeRepo("a/b/c"), "a/b/c");
}

TEST(Hosts, ReferencesKeepTheirSlashesAndRefuseEmptyAndDotParts) {
  // Dots as such are allowed: an element is refused when it is exactly "." or "..", so "..." and
  // ".hidden" pass.
  const std::vector<std::pair<std::string, std::string>> good = {
      {"v1.0", "v1.0"},
      {"release/1.0", "release/1.0"},
      {"feature/a b/x?y", "feature/a%20b/x%3Fy"},
      {"...", "..."},
      {".hidden/x.", ".hidden/x."},
  };
  for (const auto& [in, want] : good) {
    Result<std::string> got = escapeRef(in);
    ASSERT_TRUE(got.ok()) << in << ": " << got.error().text();
    EXPECT_EQ(*got, want);
  }
  for (std::string bad : {"", "/", "release/", "/v1", "a//b", ".", "..", "a/./b", "../x", "release/.."}) {
    Result<std::string> got = escapeRef(bad);
    ASSERT_FALSE(got.ok()) << bad;
    EXPECT_EQ(got.error().text(), "\"" + bad + "\": a reference with an empty, \".\" or \"..\" part");
  }
}

}  // namespace
}  // namespace kiln::fetch
