// The state reader on any bytes, and the writer's form read back: whatever state a file decodes to is
// written and read again unchanged (bytes that are not UTF-8 are written as U+FFFD, so a state holding
// such bytes comes back with U+FFFD in their place, and then stays as it is).
#include <cstdint>
#include <string_view>

#include "check.h"
#include "manifest/state.h"

using kiln::manifest::State;

namespace {

bool same(const State& x, const State& y) {
  return x.Root == y.Root && x.Game == y.Game && x.Built == y.Built && x.Picked == y.Picked;
}

State reread(const State& st) {
  State back{"unread", "unread", "unread", std::nullopt};
  FUZZ_CHECK(kiln::manifest::decodeState(kiln::manifest::encodeState(st), back).ok());
  return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  State st;
  (void)kiln::manifest::decodeState(std::string_view(reinterpret_cast<const char*>(data), size), st);
  State once = reread(st);
  // Without a replaced byte (or anything that looks like one) the state comes back exactly.
  if (kiln::manifest::encodeState(st).find("ufffd") == std::string::npos) FUZZ_CHECK(same(once, st));
  FUZZ_CHECK(once.Picked.has_value() == st.Picked.has_value());
  FUZZ_CHECK(same(reread(once), once));
  return 0;
}
