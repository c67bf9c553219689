// Making a manifest the current game: its colour, its saved state, its game folder and the launcher
// scripts of an earlier build. Also the build folder, saving the state and finding the launchers.
#include <algorithm>
#include <optional>
#include <tuple>

#include "app/accent.h"
#include "app/app.h"
#include "app/launchers.h"
#include "app/program_info.h"
#include "manifest/glob.h"
#include "manifest/text_case.h"
#include "sys/files.h"
#include "sys/log.h"
#include "sys/path.h"
#include "sys/paths.h"

namespace kiln::app {
namespace {

// The accent text as a number: one leading "#" dropped, then hexadecimal digits only, at most 32 bits.
std::optional<uint32_t> accentNumber(std::string_view s) {
  if (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // The limit is tested after each digit, so v cannot overflow 64 bits, and leading zeros do not
    // count against it: "0000000000d9531e" still gives 0xd9531e.
    v = v * 16 + uint64_t(d);
    if (v > 0xffffffffu) return std::nullopt;
  }
  return uint32_t(v);
}

}  // namespace

// Falls back to the default accent when the text does not parse, where load keeps the accent it
// had.
ui::Color accentOf(const manifest::Manifest& mf) {
  auto v = accentNumber(mf.Accent);
  return v ? ui::rgb(*v) : ui::defaultAccent;
}

// Lower case with the dot, because launcherScripts lowers a file's extension before it compares.
std::vector<std::string> launcherExtensions(bool onWindows) {
  if (onWindows) return {".cmd", ".lnk", ".bat"};
  return {".sh", ".command"};
}

std::vector<std::string> launcherScripts(const std::string& folder, const std::string& play,
                                         const std::vector<std::string>& exts) {
  std::vector<std::string> kept;
  if (sys::isAbsolutePath(play)) return kept;
  std::string pattern = sys::joinPath({folder, play});
  if (!sys::within(folder, pattern)) return kept;
  for (std::string& path : manifest::glob(folder, play)) {
    if (!sys::within(folder, path) || sys::cleanPath(path) == sys::cleanPath(folder)) continue;
    std::string ext = manifest::lowerCase(sys::extension(path));
    if (std::find(exts.begin(), exts.end(), ext) != exts.end()) kept.push_back(std::move(path));
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

void App::load(manifest::Manifest mf) {
  m_ = std::move(mf);
  // A look still under way for the previous manifest carries the old number, so watchGame's answer
  // for it is dropped.
  gameGen_++;
  page_ = Page::start;
  st_ = {};

  if (auto v = accentNumber(m_.Accent)) accent_ = ui::rgb(*v);

  stPath_ = manifest::statePath(m_.name());
  // The default root is set before decoding, so a state file without a root keeps it. A decoding
  // error is only noted and loading goes on.
  st_.Root = sys::joinPath({sys::home(), "kiln"});
  if (auto bytes = sys::readFile(stPath_, manifest::maxStateBytes)) {
    if (Error err = manifest::decodeState(*bytes, st_)) sys::note(stPath_ + ": " + err.text());
  }

  // This must follow the decoding, since repoDir() is built from st_.Root. A saved folder that no
  // longer holds the game is replaced, even by an empty one when the search finds nothing.
  if (m_.isGame(st_.Game)) {
    found_ = "The folder you chose before";
  } else if (std::string inBuild = sys::joinPath({repoDir(), "game"}); m_.isGame(inBuild)) {
    st_.Game = inBuild;
    found_ = "Already in the build folder";
  } else {
    std::tie(st_.Game, found_) = m_.findGame();
  }
  knowGame(st_.Game, !found_.empty());  // every way of finding it above looked at the folder

  findLaunchers();
  if (!launchers_.empty()) page_ = Page::done;
}

std::string App::repoDir() const {
  return sys::joinPath({st_.Root, m_.name()});
}

bool App::save() {
  Error err = manifest::writeState(stPath_, st_);
  if (err.ok()) return true;
  sys::note("saving the state: " + err.text());
  say(Tone::failure, "Could not save your choices: " + err.text() + ".");
  return false;
}

// Reads the root and the Play pattern afresh, so call it again after either changes.
void App::findLaunchers() {
  launchers_ = launcherScripts(repoDir(), m_.Play, launcherExtensions(windows));
}

}  // namespace kiln::app
