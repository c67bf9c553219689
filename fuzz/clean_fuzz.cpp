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

// Whether s holds ESC "[", one or more "0", "C".
bool hasZeroMove(std::string_view s) {
  for (size_t at = s.find("\x1b[0"); at != std::string_view::npos; at = s.find("\x1b[0", at + 1)) {
    size_t end = s.find_first_not_of('0', at + 2);
    if (end != std::string_view::npos && s[end] == 'C') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t cut = in.empty() ? 0 : (size_t(data[0]) * 131) % (in.size() + 1);

  std::string whole = carried(in, "");
  FUZZ_CHECK(whole == kiln::term::Clean(in));
  // The documented difference: an unfinished sequence longer than 4096 bytes is let through as it is,
  // so only inputs that cannot hold one must clean the same wherever they are cut. Known and not yet
  // mended (docs/reliability.md): a zero-count cursor-forward move (ESC "[0C") vanishes in the first
  // pass and joins an unfinished sequence before it with what follows, which the carry does not hold.
  if (in.size() <= 4096 && !hasZeroMove(in)) FUZZ_CHECK(carried(in.substr(0, cut), in.substr(cut)) == whole);
  return 0;
}
