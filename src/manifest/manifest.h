// The manifest of one game project and the catalog of all-games mode, as read from JSON.
//
// Reading rules (manifests, catalogs and state files alike): a key that is not listed is ignored; a
// listed key also matches when it differs only in letter case, and when several keys land on one field
// the last one in the document wins; an absent or null key leaves the field as it was (empty for a
// fresh record).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/error.h"

namespace kiln::manifest {

// The name under which perOS looks up the running system.
#ifdef _WIN32
inline constexpr const char* osKey = "windows";
#else
inline constexpr const char* osKey = "linux";
#endif

struct GameInfo {
  std::string Name;                   // "name": the game's name in sentences
  std::vector<std::string> Files;     // "files": requirements; alternatives separated by "|"
  std::string Steam;                  // "steam": folder under steamapps/common; empty = no Steam search
  std::vector<std::string> Registry;  // "registry": values that may hold the install folder
};

struct Source {
  std::string Repo;  // owner/name
  std::string Ref;   // commit, tag or branch
  std::string Dir;   // folder under the build root
};

struct Choice {
  std::string ID;
  std::string Label;
  std::string Note;
};

// One row of the catalog.
struct Entry {
  std::string Repo;
  std::string Title;
  std::string Platform;
};

struct MatchCost;  // match.h

struct Manifest {
  std::string Title;
  std::string Repo;
  std::string Accent;
  std::map<std::string, std::string> Note;
  GameInfo Game;
  std::vector<Source> Sources;
  std::map<std::string, std::vector<std::string>> Setup;
  std::string Play;
  std::vector<Choice> Choices;
  std::optional<double> Space;  // the gigabytes (10^9 bytes) a build needs, when the manifest says

  // The last element of Repo split at slashes (trailing slashes ignored); "." when Repo is empty.
  std::string name() const;
  // The ID of every choice that occurs in ids, in the manifest's order of choices.
  std::vector<std::string> picked(const std::vector<std::string>& ids) const;
  // Why the game cannot be built on this system (noSetupHere) or on system os (a perOS key): "This
  // game builds on Windows only." (Windows, Linux, macOS for the keys windows, linux, darwin; several
  // joined with " and "), naming the systems whose setup is not empty. Empty when os (or "default")
  // has a setup that is not empty, or when no system has one.
  std::string noSetupHere() const;
  std::string noSetupOn(const std::string& os) const;

  // Game discovery (match.cpp, locations.cpp).
  // True when dir holds the game: every entry of Game.Files has a match there. "" is never the game.
  bool isGame(const std::string& dir) const;
  // The same, adding what the answer cost to *cost.
  bool isGame(const std::string& dir, MatchCost* cost) const;
  // The requirements as one line: alternatives joined by " or ", entries by " and ".
  std::string filesText() const;
  // The game folder found through the registry or a Steam library, and how it was found
  // ("Found on this computer", "Found in your Steam library"), or two empty strings.
  std::pair<std::string, std::string> findGame() const;
};

// The value under osKey (or os), else under "default", else the empty value. A present key wins even when
// empty.
template <class V>
V perOS(const std::map<std::string, V>& m, const std::string& os = osKey) {
  if (auto it = m.find(os); it != m.end()) return it->second;
  if (auto it = m.find("default"); it != m.end()) return it->second;
  return V{};
}

// The largest manifest, catalog and state file read; a note keeps its first lines.
inline constexpr size_t maxManifestBytes = 4 << 20, maxCatalogBytes = 4 << 20, maxStateBytes = 1 << 20;
inline constexpr size_t maxNoteLines = 12, maxNoteBytes = 2000;

// "<what> is too large (N MB)." (ErrorKind::tooLarge) for a text of this many bytes.
Error tooLarge(const std::string& what, size_t bytes);

// Reads a manifest; a value of the wrong type or text that is not JSON fails with the JSON reader's error,
// more than maxManifestBytes with "The manifest is too large (N MB).". Each note is cut to its first
// maxNoteLines lines and maxNoteBytes bytes (at a character's start).
Result<Manifest> loadManifest(std::string_view bytes);
// Reads a catalog: a JSON array of entries, by the same rules; "The catalog is too large (N MB).".
Result<std::vector<Entry>> loadCatalog(std::string_view bytes);

}  // namespace kiln::manifest
