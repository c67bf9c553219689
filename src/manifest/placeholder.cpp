// Placeholder until the manifest readers and game discovery land; delete this file then.
#include "manifest/locations.h"
#include "manifest/manifest.h"
#include "manifest/match.h"
#include "manifest/state.h"

namespace kiln::manifest {
// The whole repository text comes back here, owner included, because repoName below copies its
// argument unchanged: "a/b" stays "a/b".
std::string Manifest::name() const { return repoName(Repo); }
std::vector<std::string> Manifest::picked(const std::vector<std::string>&) const { return {}; }
bool Manifest::isGame(const std::string&) const { return false; }
std::string Manifest::filesText() const { return ""; }
std::pair<std::string, std::string> Manifest::findGame() const { return {}; }
// Succeeds for every input, even empty or malformed text, and gives a default-built Manifest.
Result<Manifest> loadManifest(std::string_view) { return Manifest{}; }
Result<std::vector<Entry>> loadCatalog(std::string_view) { return std::vector<Entry>{}; }
// Reports success but leaves the State as the caller passed it.
Error decodeState(std::string_view, State&) { return {}; }
std::string encodeState(const State&) { return ""; }
std::string statePath(const std::string& name) { return name + ".json"; }
std::string repoName(std::string_view repo) { return std::string(repo); }
// Success here does not mean that a file exists: nothing reaches the disk.
Error writeState(const std::string&, const State&) { return {}; }
}  // namespace kiln::manifest
