// Choosing a release from any release-list body: never the running version, and nothing once the
// offered tag is the one running.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "fetch/release.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first line is the running version, the rest the body.
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t nl = in.find('\n');
  std::string version(nl == std::string_view::npos ? std::string_view() : in.substr(0, nl));
  std::string body(nl == std::string_view::npos ? in : in.substr(nl + 1));
  auto [tag, url] = kiln::fetch::newer(body, version);
  FUZZ_CHECK(tag.empty() || tag != version);
  // The first non-draft record alone decides: running the tag it offers, nothing is offered.
  if (!tag.empty()) FUZZ_CHECK(kiln::fetch::newer(body, tag).first.empty());
  (void)url;  // a first release without a tag gives its page with an empty tag, which shows nothing
  return 0;
}
