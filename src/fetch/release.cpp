#include "fetch/release.h"

#include <nlohmann/json.hpp>

#include <strings.h>

#include <vector>

#include "fetch/hosts.h"
#include "fetch/http.h"

namespace kiln::fetch {
namespace {

struct ReleaseRecord {
  std::string Tag;     // "tag_name"
  std::string URL;     // "html_url"
  bool Draft = false;  // "draft"
};

bool sameKey(const std::string& a, const char* b) {
  return ::strcasecmp(a.c_str(), b) == 0;
}

// Reads one record by the lenient rules of the manifest reader: keys in any letter case, the last
// matching key wins, and a null or a value of the wrong type leaves its field as it was.
ReleaseRecord readRecord(const nlohmann::ordered_json& j) {
  ReleaseRecord r;
  if (!j.is_object()) return r;
  for (const auto& [key, value] : j.items()) {
    if (sameKey(key, "tag_name") && value.is_string()) {
      r.Tag = value.get<std::string>();
    } else if (sameKey(key, "html_url") && value.is_string()) {
      r.URL = value.get<std::string>();
    } else if (sameKey(key, "draft") && value.is_boolean()) {
      r.Draft = value.get<bool>();
    }
  }
  return r;
}

std::vector<ReleaseRecord> readReleases(const std::string& body) {
  auto doc = nlohmann::ordered_json::parse(body, nullptr, /*allow_exceptions=*/false);
  std::vector<ReleaseRecord> out;
  if (!doc.is_array()) return out;
  for (const auto& item : doc) out.push_back(readRecord(item));
  return out;
}

std::string releasesURL(const std::string& repo, const HostOptions& hosts, int page = 1) {
  std::string url = hosts.api + "/repos/" + repo + "/releases?per_page=5";
  return page == 1 ? url : url + "&page=" + std::to_string(page);
}

// A page of the release list, and the manifest, are read up to these sizes; the list up to this many
// pages, so that a host that lists drafts without end is asked a few times only.
const BodyLimit listPageLimit{"The release list", 1 << 20};
const BodyLimit manifestLimit{"The manifest", 4 << 20};
constexpr int maxListPages = 10;

}  // namespace

std::pair<std::string, std::string> newer(const std::string& body, const std::string& version) {
  for (const ReleaseRecord& r : readReleases(body)) {
    if (r.Draft) continue;
    if (r.Tag == version) return {};
    return {r.Tag, r.URL};
  }
  return {};
}

std::pair<std::string, std::string> latest(const std::string& repo, const std::string& version,
                                           const HostOptions& hosts) {
  Result<Response> r = request(releasesURL(repo, hosts), 5, listPageLimit);
  if (!r.ok() || r->status != 200) return {};
  return newer(r->body, version);
}

Result<Release> release(const std::string& repo, const HostOptions& hosts) {
  std::string tag;
  for (int page = 1; page <= maxListPages && tag.empty(); page++) {
    std::string list = KILN_TRY_VALUE(get(releasesURL(repo, hosts, page), hosts, listPageLimit));
    std::vector<ReleaseRecord> records = readReleases(list);
    if (records.empty()) break;
    for (const ReleaseRecord& r : records) {
      if (r.Draft) continue;
      tag = r.Tag;
      break;
    }
  }
  if (tag.empty()) return Error::msg(repo + noReleaseYet);
  std::string escapedTag = KILN_TRY_VALUE(escapeRef(tag));
  std::string body = KILN_TRY_VALUE(
      get(hosts.raw + "/" + repo + "/" + escapedTag + "/launcher/launcher.json", hosts, manifestLimit));
  manifest::Manifest m = KILN_TRY_VALUE(manifest::loadManifest(body));
  return Release{std::move(m), tag};
}

}  // namespace kiln::fetch
