/*
 * Runs get() and request() against a CodeHost that each test fills with its own paths, bodies,
 * redirects and faults. The Get tests pin which final status counts as success and how the others
 * are worded. The Request tests pin what one exchange reports: client failures, unusual statuses
 * and the time limit.
 */
#include "fetch/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/codehost.h"

namespace kiln::fetch {
namespace {

using kiln::testing::CodeHost;
using kiln::testing::Fault;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(Get, BodyOf200) {
  CodeHost host;
  host.serve("/a", "hello");
  Result<std::string> r = get(host.base() + "/a");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, "hello");
}

TEST(Get, OtherStatusesNameTheURL) {
  CodeHost host;
  host.serve("/limited", "{}");
  host.fault("/limited", Fault{.status = 429});
  // 201 is a success in HTTP, yet get() accepts 200 alone, so this path belongs among the
  // failures.
  host.serve("/created", "made", 201);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/missing", "404 Not Found"},
      {"/limited", "429 Too Many Requests"},
      {"/created", "201 Created"},
  };
  HostOptions hosts;
  int waits = 0;
  // Returns true at once, so the waits between attempts at the 429 path take no real time; with
  // the default sleep they could add up to 60 seconds.
  hosts.pause = [&](long) { return ++waits, true; };
  for (const auto& [path, status] : cases) {
    Result<std::string> r = get(host.base() + path, hosts);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error().text(), host.base() + path + ": " + status);
  }
}

TEST(Get, StatusOfTheFinalResponse) {
  CodeHost host;
  host.redirect("/old", "/gone");
  host.redirect("/moved", "/here");
  host.serve("/here", "arrived");
  Result<std::string> missing = get(host.base() + "/old");
  ASSERT_FALSE(missing.ok());
  // The error names the address that was asked for, while the status is that of the redirect's
  // target.
  EXPECT_EQ(missing.error().text(), host.base() + "/old: 404 Not Found");
  Result<std::string> found = get(host.base() + "/moved");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, "arrived");
}

TEST(Request, TransportFailureInTheClientsWords) {
  // Relies on nothing listening on port 9 of this machine, so that the connection is refused.
  Result<Response> r = request("http://127.0.0.1:9/x", 5);
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error().text(), HasSubstr("127.0.0.1 port 9"));
  EXPECT_THAT(r.error().text(), HasSubstr("Couldn't connect to server"));
}

TEST(Request, BodyWhateverTheStatus) {
  CodeHost host;
  host.serve("/teapot", "short and stout", 418);
  // Unlike get(), request() reports a failure only when the exchange itself fails or the body is
  // too large; a 418 is an ordinary Response.
  Result<Response> r = request(host.base() + "/teapot", 5);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, 418);
  EXPECT_EQ(r->statusText, "418 I'm a teapot");
  EXPECT_EQ(r->body, "short and stout");
}

TEST(Request, TimeLimitCoversTheWholeExchange) {
  CodeHost host;
  host.serve("/slow", std::string(10000, 's'));
  host.fault("/slow", Fault{.trickleBytes = 100, .trickleMs = 100});  // 10 s for the whole body
  // Bytes keep arriving every 100 ms, so a limit on silence would not end this; a limit of 1
  // second on the whole exchange does, with about a tenth of the body received.
  Result<Response> r = request(host.base() + "/slow", 1);
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error().text(), StartsWith("Timeout was reached"));
}

}  // namespace
}  // namespace kiln::fetch
