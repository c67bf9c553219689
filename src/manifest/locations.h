// Where an installed game is looked for: registry values, then Steam's libraries.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiln::manifest {

struct Manifest;

// Reads one registry value by its path, by sys::regValue's rules ("" for nothing). The search takes it
// as a parameter so that tests give it a registry of their own; the program gives sys::regValue.
using RegistryReader = std::function<std::string(const std::string& path)>;

// Every Steam folder that exists (the two registry values, the fixed Windows folder, and on Linux the
// usual home folders), each followed by the library folders its steamapps/libraryfolders.vdf lists, in
// search order, repeats kept.
std::vector<std::string> steamLibraries(const RegistryReader& reg);
std::vector<std::string> steamLibraries();

// The game folder and the text that says how it was found: each of m's registry values in order, its
// trailing backslashes removed ("Found on this computer"); then, when m names a Steam folder, each
// Steam library's steamapps/common/<that folder> ("Found in your Steam library"); else two empty texts.
// Steam's registry values are read only when m names a Steam folder.
std::pair<std::string, std::string> findGame(const Manifest& m, const RegistryReader& reg);

// The "path" values of a libraryfolders.vdf text, in file order, doubled backslashes collapsed.
std::vector<std::string> vdfPaths(std::string_view text);

}  // namespace kiln::manifest
