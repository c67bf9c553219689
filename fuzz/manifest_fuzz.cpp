// The manifest reader on any bytes: an error or a manifest whose rules (name, perOS, picked, filesText)
// work on whatever it holds.
#include <cstdint>
#include <string_view>

#include "check.h"
#include "manifest/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto m = kiln::manifest::loadManifest(bytes);
  if (!m.ok()) {
    FUZZ_CHECK(!m.error().text().empty());
    return 0;
  }
  std::string name = m->name();
  FUZZ_CHECK(!name.empty() && name.find('/') == std::string::npos);
  (void)kiln::manifest::perOS(m->Setup);
  (void)kiln::manifest::perOS(m->Note);
  std::vector<std::string> ids;
  for (const auto& c : m->Choices) ids.push_back(c.ID);
  FUZZ_CHECK(m->picked(ids).size() <= m->Choices.size());
  (void)m->filesText();
  return 0;
}
