#include "sys/proxy.h"

namespace kiln::sys {

// libcurl reads http_proxy, https_proxy, all_proxy and no_proxy itself.
std::optional<Proxy> systemProxy(const std::string&) {
  return std::nullopt;
}

}  // namespace kiln::sys
