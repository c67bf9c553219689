// Where an archive entry lands beneath the destination, and which two paths name one file.
#include <optional>

#include "fetch/entry_names.h"
#include "fetch/unpack.h"
#include "sys/path.h"

namespace kiln::fetch {
namespace {

constexpr bool kWindows = sys::kNativePathRules == sys::PathRules::windows;

// Whether an element of rel names a ".git" folder, in any spelling that opens one on this system.
bool insideGit(std::string_view rel) {
  for (size_t from = 0; from <= rel.size();) {
    size_t end = from;
    while (end < rel.size() && !sys::isPathSeparator(rel[end])) end++;
    if (isGitElement(rel.substr(from, end - from), kWindows)) return true;
    from = end + 1;
  }
  return false;
}

// Where the entry lands when the rest of its name (after the top folder) is already clean: elements that
// are neither empty, "." nor "..", and perhaps a folder's trailing slash. Cleaning would leave it as it is
// beneath an absolute root, so it needs none of entryPath's joining and cleaning, which cost most of the
// pass over a large archive's central directory. nullopt for every other name.
std::optional<EntryPath> plainEntryPath(const std::string& root, std::string_view rest) {
  if (!sys::isAbsolutePath(root)) return std::nullopt;
  if (sys::isPathSeparator(rest.back())) rest.remove_suffix(1);
  if (rest.empty()) return std::nullopt;
  std::string rel(rest);
  bool git = false;
  for (size_t from = 0; from <= rel.size();) {
    size_t end = from;
    while (end < rel.size() && !sys::isPathSeparator(rel[end])) end++;
    std::string_view elem(rel.data() + from, end - from);
    if (elem.empty() || elem == "." || elem == "..") return std::nullopt;
    git = git || isGitElement(elem, kWindows);
    if (end < rel.size()) rel[end] = sys::pathSeparator();
    from = end + 1;
  }
  if (git) return EntryPath{};
  if (!windowsCanHold(rel, kWindows)) return EntryPath{EntryPath::Kind::unholdable, ""};
  return EntryPath{EntryPath::Kind::inside, std::move(rel)};
}

}  // namespace

std::string sameFileKey(std::string_view rel) {
  return fileKey(rel, kWindows);
}

EntryPath entryPath(const std::string& root, std::string_view name) {
  size_t slash = name.find('/');
  if (slash == std::string_view::npos || slash + 1 == name.size()) return {};
  if (std::optional<EntryPath> plain = plainEntryPath(root, name.substr(slash + 1))) return *std::move(plain);
  std::string path = sys::joinPath({root, name.substr(slash + 1)});
  if (!sys::within(root, path) || path == root) return {EntryPath::Kind::outside, ""};
  std::string rel = path.substr(root.size() + (sys::isPathSeparator(root.back()) ? 0 : 1));
  // A working copy's insides that an archive brought along would make later builds take the folder for
  // a clone of the user's.
  if (insideGit(rel)) return {};
  if (!windowsCanHold(rel, kWindows)) return {EntryPath::Kind::unholdable, ""};
  return {EntryPath::Kind::inside, std::move(rel)};
}

}  // namespace kiln::fetch
