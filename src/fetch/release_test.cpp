/*
 * Checks the release queries from the inside out: newer() on literal list bodies, then latest()
 * and release() against a CodeHost, whose recorded requests show which addresses were asked and in
 * what order. The tests create the CodeHost before they call fromEnvironment(), and the options it
 * returns lead to that host. latest() has to turn failures into two empty texts, while release()
 * has to report them in words.
 */
#include "fetch/release.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/codehost.h"
#include "support/files.h"

namespace kiln::fetch {
namespace {

using kiln::testing::CodeHost;
using kiln::testing::Fault;
using ::testing::ElementsAre;
using Pair = std::pair<std::string, std::string>;

// Tags are compared for equality, not ranked, so a list headed by v0.0.9 is an offer to a running
// v0.1.0. The first record that is not a draft ends the search, whether it matches or not.
TEST(Newer, FirstNonDraftDecides) {
  struct Case {
    const char* name;
    std::string body;
    Pair want;
  };
  // Wrong-typed values leave a field at its default, which explains the odd rows: a draft of "yes"
  // stays false, so the record counts as published. The bare 7 reads as a record with no tag, page
  // or draft mark; it decides, and its empty texts come out although v5 follows.
  const std::vector<Case> cases = {
      {"draft, then the running version",
       R"([{"tag_name":"v0.2.0","html_url":"u2","draft":true},{"tag_name":"v0.1.0","html_url":"u1"}])",
       {}},
      {"newest differs",
       R"([{"tag_name":"v0.2.0","html_url":"u2"},{"tag_name":"v0.1.0"}])",
       {"v0.2.0", "u2"}},
      {"lower version is offered too", R"([{"tag_name":"v0.0.9","html_url":"u"}])", {"v0.0.9", "u"}},
      {"older releases are never looked at",
       R"([{"tag_name":"v0.1.0"},{"tag_name":"v9.0.0","html_url":"u"}])",
       {}},
      {"only drafts", R"([{"tag_name":"v2","draft":true}])", {}},
      {"empty array", "[]", {}},
      {"error object", R"({"message":"API rate limit exceeded"})", {}},
      {"not JSON", "<html>", {}},
      {"keys in any case", R"([{"Tag_Name":"v3","HTML_URL":"u3","DRAFT":false}])", {"v3", "u3"}},
      {"wrong-typed url leaves only the url empty", R"([{"tag_name":"v3","html_url":7}])", {"v3", ""}},
      {"wrong-typed draft counts as no draft", R"([{"tag_name":"v3","draft":"yes"}])", {"v3", ""}},
      {"wrong-typed tag", R"([{"tag_name":3,"html_url":"u"}])", {"", "u"}},
      {"last of several keys wins", R"([{"tag_name":"a","TAG_NAME":"b"}])", {"b", ""}},
      {"a later wrong-typed key changes nothing", R"([{"tag_name":"a","Tag_name":[1]}])", {"a", ""}},
      {"a record that is no object", R"([7,{"tag_name":"v5"}])", {}},
      {"null leaves the field", R"([{"tag_name":"v4","html_url":null}])", {"v4", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(newer(c.body, "v0.1.0"), c.want) << c.name;
}

TEST(Latest, AsksForFiveReleases) {
  CodeHost host;
  host.releases("owner/name", R"([{"tag_name":"v0.2.0","html_url":"https://example.org/r"}])");
  EXPECT_EQ(latest("owner/name", "v0.1.0", fromEnvironment()), Pair("v0.2.0", "https://example.org/r"));
  // One request and no page parameter: the first page's address is sent without "&page=1".
  EXPECT_THAT(host.requests(), ElementsAre("/repos/owner/name/releases?per_page=5"));
}

TEST(Latest, FailuresGiveNothing) {
  CodeHost host;
  std::string path = host.releases("owner/name", R"([{"tag_name":"v0.2.0","html_url":"u"}])");
  // A 403 is still a completed exchange, so request() succeeds and latest() has to look at the
  // status itself. The checks after it cover a repository the host was given no list for and a
  // port where no connection is made.
  host.fault(path, Fault{.status = 403});
  EXPECT_EQ(latest("owner/name", "v0.1.0", fromEnvironment()), Pair());
  EXPECT_EQ(latest("other/missing", "v0.1.0", fromEnvironment()), Pair());
  // Declared after host so that it overrides the address host supplied; as the later object it is
  // also destroyed first.
  kiln::testing::ScopedEnv closed("KILN_API_BASE", "http://127.0.0.1:9");
  EXPECT_EQ(latest("owner/name", "v0.1.0", fromEnvironment()), Pair());
}

// latest() calls request() directly, without get()'s repeated attempts, so its 5 seconds bound the
// whole query. The test takes about that long to run.
TEST(Latest, GivesUpAfterFiveSeconds) {
  CodeHost host;
  std::string path = host.releases("owner/name", R"([{"tag_name":"v0.2.0","html_url":"u"}])");
  host.fault(path, Fault{.delayMs = 60000});  // ended by the host's destructor
  EXPECT_EQ(latest("owner/name", "v0.1.0", fromEnvironment()), Pair());
}

// Shared by the tests that need a manifest the reader accepts; its title and repo come back as
// m.Title and m.Repo.
const char* manifestJSON = R"({"title":"Zorbo","repo":"owner/name","setup":{"default":["sh","setup.sh"]}})";

TEST(Release, ManifestOfTheNewestRelease) {
  CodeHost host;
  // The draft comes first, so taking the list's head blindly would ask for v2/beta. The space in
  // "v1 final" shows that escaping touches the address alone: the tag returned keeps its space.
  host.releases("owner/name", R"([{"tag_name":"v2/beta","draft":true},{"tag_name":"v1 final"}])");
  host.manifest("owner/name", "v1 final", manifestJSON);
  Result<Release> r = release("owner/name", fromEnvironment());
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->tag, "v1 final");
  EXPECT_EQ(r->m.Title, "Zorbo");
  EXPECT_EQ(r->m.Repo, "owner/name");
  EXPECT_THAT(host.requests(), ElementsAre("/repos/owner/name/releases?per_page=5",
                                           "/owner/name/v1%20final/launcher/launcher.json"));
}

TEST(Release, ATagWithSlashesKeepsThemAndABadOneAsksForNoManifest) {
  CodeHost host;
  host.releases("owner/name", R"([{"tag_name":"release/1.0 rc"}])");
  host.manifest("owner/name", "release/1.0 rc", manifestJSON);
  Result<Release> r = release("owner/name", fromEnvironment());
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->tag, "release/1.0 rc");
  // The tag is escaped element by element: the slash stays a path separator, and the space becomes
  // "%20".
  EXPECT_THAT(host.requests(), ElementsAre("/repos/owner/name/releases?per_page=5",
                                           "/owner/name/release/1.0%20rc/launcher/launcher.json"));

  // Joined to the raw address, this tag would climb out of owner/name and name another
  // repository's path, so escapeRef() has to refuse it before the manifest is asked for.
  host.releases("owner/name", R"([{"tag_name":"../../other/repo/main"}])");
  Result<Release> bad = release("owner/name", fromEnvironment());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), R"("../../other/repo/main": a reference with an empty, "." or ".." part)");
  // Two requests came from the first release() call, a list and a manifest; the refused tag adds
  // its list and nothing more.
  EXPECT_EQ(host.requests().size(), 3u);  // the second list only
}

TEST(Release, NoReleaseYet) {
  CodeHost host;
  // The first two bodies read as no records, which ends the search on page 1. The draft gives a
  // record but no tag, so release() goes on to further pages until one is empty or the tenth has
  // been read.
  for (std::string body : {"[]", "not json", R"([{"tag_name":"v1","draft":true}])"}) {
    host.releases("owner/name", body);
    Result<Release> r = release("owner/name", fromEnvironment());
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_EQ(r.error().text(), "owner/name has no release yet");
  }
}

TEST(Release, Failures) {
  CodeHost host;
  // Has to run before the list is set up below: with nothing served, the list query itself fails,
  // and get()'s error passes through unchanged.
  Result<Release> noList = release("owner/name", fromEnvironment());
  ASSERT_FALSE(noList.ok());
  EXPECT_EQ(noList.error().text(), host.base() + "/repos/owner/name/releases?per_page=5: 404 Not Found");

  // Now the list answers but the manifest does not, so the error names the second address.
  host.releases("owner/name", R"([{"tag_name":"v1"}])");
  Result<Release> noManifest = release("owner/name", fromEnvironment());
  ASSERT_FALSE(noManifest.ok());
  EXPECT_EQ(noManifest.error().text(), host.base() + "/owner/name/v1/launcher/launcher.json: 404 Not Found");

  // The first body is JSON cut short, the second is well-formed JSON whose title has the wrong
  // type.
  for (std::string body : {R"({"title": "Broken", "repo": {)", R"({"title": ["not", "text"]})"}) {
    host.manifest("owner/name", "v1", body);
    Result<Release> broken = release("owner/name", fromEnvironment());
    ASSERT_FALSE(broken.ok()) << body;
    // The wanted text is taken from loadManifest() itself, so this holds release() to passing the
    // reader's error on unaltered and does not break when the reader's wording changes.
    EXPECT_EQ(broken.error().text(), manifest::loadManifest(body).error().text());
  }
}

}  // namespace
}  // namespace kiln::fetch
