// The Steam library list scan on any bytes: every path found is non-empty and holds no quote.
#include <cstdint>
#include <string_view>

#include "check.h"
#include "manifest/locations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const std::string& p :
       kiln::manifest::vdfPaths(std::string_view(reinterpret_cast<const char*>(data), size))) {
    FUZZ_CHECK(!p.empty());
    FUZZ_CHECK(p.find('"') == std::string::npos);
  }
  return 0;
}
