/*
 * Accepts a page only if it passes the secure-address check and shares the web base's origin; its
 * path may differ.
 */
#include "app/release_link.h"

#include "fetch/url.h"

namespace kiln::app {

bool releasePageAllowed(std::string_view url, std::string_view web) {
  if (!fetch::secureAddress(url)) return false;
  std::optional<fetch::Address> page = fetch::parseAddress(url), home = fetch::parseAddress(web);
  return home && page->scheme == home->scheme && page->host == home->host && page->port == home->port;
}

}  // namespace kiln::app
