// The catalog reader on any bytes: an error or a list of entries.
#include <cstdint>
#include <string_view>

#include "check.h"
#include "manifest/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto games = kiln::manifest::loadCatalog(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!games.ok()) FUZZ_CHECK(!games.error().text().empty());
  return 0;
}
