// Terminal output cleaning: any bytes, fed whole or cut in two anywhere, clean to the same text, and the
// carrying cleaner over one piece gives what Clean gives.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "term/term.h"

using kiln::term::CleanCarry;

namespace {

std::string carried(std::string_view a, std::string_view b) {
  CleanCarry c;
  std::string out = c.feed(a);
  out += c.feed(b);
  out += c.flush();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t cut = in.empty() ? 0 : (size_t(data[0]) * 131) % (in.size() + 1);

  std::string whole = carried(in, "");
  FUZZ_CHECK(whole == kiln::term::Clean(in));
  // The one documented difference: an unfinished sequence longer than 4096 bytes is let through as it
  // is, so only inputs that cannot hold one must clean the same wherever they are cut.
  if (in.size() <= 4096) FUZZ_CHECK(carried(in.substr(0, cut), in.substr(cut)) == whole);
  return 0;
}
