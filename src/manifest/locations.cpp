// Finding an installed copy of the game: registry values first, then the Steam libraries.
#include "manifest/locations.h"

#include <re2/re2.h>

#include "manifest/manifest.h"
#include "sys/files.h"
#include "sys/lookup.h"
#include "sys/path.h"
#include "sys/paths.h"
#include "sys/registry.h"

namespace kiln::manifest {
namespace {

// A library path in libraryfolders.vdf. Latin-1, so that any byte but a quote belongs to the value.
const RE2& vdfPath() {
  // Built on the first call and reused. \s+ also spans line breaks, so a key and its value may
  // stand on separate lines; [^"]+ needs at least one byte, so an empty path is passed over.
  static const RE2 re(R"re("path"\s+"([^"]+)")re", [] {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    return o;
  }());
  return re;
}

// The folders Steam may be installed in, in search order.
std::vector<std::string> steamFolders(const RegistryReader& reg) {
  // A registry value that reads as "" keeps its place here; steamLibraries skips it.
  std::vector<std::string> folders = {
      reg("HKCU\\Software\\Valve\\Steam\\SteamPath"),
      reg("HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam\\InstallPath"),
      "C:\\Program Files (x86)\\Steam",
  };
  std::string home = sys::homeDir();
  // With an empty home the entries would turn into paths from the root, such as "/.steam/steam".
  if (std::string_view(osKey) == "linux" && !home.empty()) {
    for (const char* rel :
         {"/.steam/steam", "/.steam/root", "/.steam/debian-installation", "/.local/share/Steam",
          "/.var/app/com.valvesoftware.Steam/.local/share/Steam",
          "/.var/app/com.valvesoftware.Steam/data/Steam", "/snap/steam/common/.local/share/Steam"}) {
      folders.push_back(home + rel);
    }
  }
  return folders;
}

}  // namespace

std::vector<std::string> vdfPaths(std::string_view text) {
  std::vector<std::string> out;
  re2::StringPiece rest(text.data(), text.size());
  std::string value;
  // Each match moves rest past itself, which gives file order and ends the loop.
  while (RE2::FindAndConsume(&rest, vdfPath(), &value)) {
    std::string path;
    for (size_t i = 0; i < value.size(); i++) {
      path += value[i];
      // Skips the second backslash of a pair, so a run of four becomes two, and a run of three
      // also becomes two.
      if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') i++;
    }
    out.push_back(std::move(path));
  }
  return out;
}

std::vector<std::string> steamLibraries(const RegistryReader& reg) {
  std::vector<std::string> out;
  for (const std::string& folder : steamFolders(reg)) {
    if (folder.empty() || !sys::isDir(folder)) continue;
    out.push_back(folder);
    // A file that cannot be read counts as empty text: the Steam folder itself stays in the list,
    // with no libraries after it.
    std::string vdf = sys::readFile(sys::joinPath({folder, "steamapps", "libraryfolders.vdf"})).value_or("");
    for (std::string& lib : vdfPaths(vdf)) out.push_back(std::move(lib));
  }
  return out;
}

std::vector<std::string> steamLibraries() {
  return steamLibraries(sys::regValue);
}

std::pair<std::string, std::string> findGame(const Manifest& m, const RegistryReader& reg) {
  for (const std::string& value : m.Game.Registry) {
    std::string dir = reg(value);
    while (!dir.empty() && dir.back() == '\\') dir.pop_back();
    if (m.isGame(dir)) return {dir, "Found on this computer"};
  }
  // An empty name would make steamapps/common itself the folder to test.
  if (m.Game.Steam.empty()) return {};
  // The whole list is built before the first folder is tested, so every libraryfolders.vdf is read
  // even when the first library has the game.
  for (const std::string& lib : steamLibraries(reg)) {
    std::string dir = sys::joinPath({lib, "steamapps", "common", m.Game.Steam});
    if (m.isGame(dir)) return {dir, "Found in your Steam library"};
  }
  return {};
}

std::pair<std::string, std::string> Manifest::findGame() const {
  // The namespace is spelled out because the plain name would find this member, which takes no
  // arguments.
  return manifest::findGame(*this, sys::regValue);
}

}  // namespace kiln::manifest
