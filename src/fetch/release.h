// Release queries against the code host: the update notice and the manifest of a picked game.
#pragma once

#include <string>
#include <utility>

#include "fetch/hosts.h"
#include "manifest/manifest.h"
#include "sys/error.h"

namespace kiln::fetch {

// The first non-draft release of a release-list body decides: its tag and page when its tag differs from
// version, else two empty texts. A body that is not a JSON array gives two empty texts.
std::pair<std::string, std::string> newer(const std::string& body, const std::string& version);

// newer() of repo's release list, asked with a 5-second limit; every failure gives two empty texts.
std::pair<std::string, std::string> latest(const std::string& repo, const std::string& version,
                                           const HostOptions& hosts);

// The manifest of repo's newest non-draft release and that release's tag; the list is read a page of 5
// at a time (at most 1 MB and 10 pages), the manifest up to 4 MB. Errors: get()'s errors (with their
// kinds; "The release list is too large (N MB).", "The manifest is too large (N MB)."), "<repo> has no
// release yet", escapeRef's for a tag that names no address, the manifest reader's error.
inline constexpr const char* noReleaseYet = " has no release yet";
struct Release {
  manifest::Manifest m;
  std::string tag;
};
Result<Release> release(const std::string& repo, const HostOptions& hosts);

}  // namespace kiln::fetch
