// Placeholder until downloads and release queries land; delete this file then.
#include "fetch/archive.h"
#include "fetch/hosts.h"
#include "fetch/http.h"
#include "fetch/release.h"

namespace kiln::fetch {
Error fetch(const std::string&, const std::string&, const std::string&, const FetchOptions&) {
  return Error::msg("not yet");
}
Error unzip(const std::string&, const std::string&) { return Error::msg("not yet"); }
std::pair<std::string, std::string> newer(const std::string&, const std::string&) { return {}; }
std::pair<std::string, std::string> latest(const std::string&, const std::string&) { return {}; }
Result<Release> release(const std::string&) { return Error::msg("not yet"); }
}  // namespace kiln::fetch
