// The screenshot tour: every screen put on show with demonstration data, one PNG per scene, then quit:
// start (found, not found), work (plain, with its console), done, fail (short and long reason), choose
// (when the game has choices); in all-games mode the picker, then the picker scrolled to its end. The
// scenes show a system the game builds on, whichever system the tour runs on.
// A scene is set on the ticks that leave 1 modulo 8 and saved on those that leave 7. The tour's own loop
// (platform/headless.cpp) calls shotScene after each Update and saveShot after each tick's Draw; the
// frame operations know nothing of it.

#include <fcntl.h>

#include "app/app.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/paths.h"
#include "sys/strings.h"
#include "ui/png.h"

namespace kiln::app {

namespace {

const std::vector<std::string> demoLines = {
    "[2/11] Copying your copy of Harbor Siege into game\\",
    "  Already in game\\ (skipping).",
    "",
    "[3/11] Iron Tide: analysing tide.exe (seconds)",
    "  Already done (skipping).",
    "",
    "[4/11] Iron Tide: finding every function (about 15 minutes, once)",
    "  Disassembling...",
};

const std::vector<std::string> failLines = {
    "",
    "[1/11] Checking the tools the pipeline needs",
    "  Python: py -3",
    "  Visual Studio 2022 with the C++ tools is not installed.",
    "  Install the Visual Studio 2022 Build Tools with the C++ workload now (winget, about 3 GB, asks for "
    "admin)? yes",
    "",
    "Setup stopped: the Visual Studio Build Tools did not install. Install them with 'Desktop development "
    "with C++', then run Setup.cmd again.",
};

// A reason and an output as long as a failed toolchain gives.
const char* const longReason =
    "The setup stopped at step 7 of 11: the recompiler could not write its output. The folder "
    "C:\\Users\\someone\\Games\\Harbor Siege kiln\\build\\recompiled\\functions is read-only or the disk is "
    "full. Free some space or choose another build folder with \"Change…\", then press \"Try again\": the "
    "finished steps are kept, so the next build starts at step 7.";

const std::vector<std::string> longFailLines = {
    "[7/11] Iron Tide: recompiling 18211 functions into C (about 20 minutes, once)",
    "  recompiling functions 0x00401000..0x0047ffff",
    "  error: cannot write C:\\Users\\someone\\Games\\Harbor Siege kiln\\build\\recompiled\\functions\\"
    "func_0043a1f0_through_func_0043b7c4_and_the_jump_tables_between_them.c: No space left on device",
    "  error: 1 of 18211 functions could not be written; the recompiled sources are incomplete and the build "
    "cannot go on until they are written again",
    "Setup stopped: the recompiler could not write its output.",
};

// The demonstration games added to the catalog for the picture of the picker scrolled to its end.
std::vector<manifest::Entry> demoEntries() {
  std::vector<manifest::Entry> out;
  for (int i = 1; i <= 12; i++) out.push_back({"", strf("Demonstration game %d", i), "PC"});
  return out;
}

// The demonstration game folder in the temporary folder, holding one empty file per requirement.
std::string makeDemoGame(const manifest::Manifest& m) {
  std::string dir = sys::joinPath({sys::tempDir(), "SteamLibrary", "steamapps", "common", m.Game.Steam});
  (void)sys::makeDirs(dir, 0755);
  for (const std::string& entry : m.Game.Files) {
    std::string name = entry.substr(0, entry.find('|'));
    name = replaceAll(replaceAll(name, "*", "game"), "?", "x");
    int fd = sys::openFile(sys::joinPath({dir, name}), O_WRONLY | O_CREAT | O_APPEND,
                           0644);  // failures are ignored
    if (fd >= 0) (void)sys::closeFile(fd, name);
  }
  return dir;
}

// A system m's setup runs on ("windows" for a game that builds on Windows only); empty when none.
std::string aSystemItBuildsOn(const manifest::Manifest& m) {
  for (const auto& [os, args] : m.Setup)
    if (!args.empty() && os != "default") return os;
  return "";
}

}  // namespace

void App::tourInto(std::string folder) {
  shots_ = std::move(folder);
  if (!shots_.empty()) seams_.freeBytes = [](const std::string&) { return std::optional<uint64_t>(38'000'000'000); };
}

void App::shotScene() {
  if (shots_.empty() || frame_ % 8 != 1) return;
  // The pictures show the pages as a user of the game sees them, on a system it builds on.
  if (!m_.noSetupHere().empty()) shownSystem_ = aSystemItBuildsOn(m_);
  if (page_ == Page::pick) {
    if (shotN_ == 1) {
      // More games than the list shows, scrolled to the last row.
      for (manifest::Entry& e : demoEntries()) {
        games_.push_back(std::move(e));
        isBuilt_.push_back(false);
      }
      scrollPick(long(games_.size()));
    } else if (shotN_ >= 2) {
      quitting_ = true;
    }
    return;
  }
  run_.edit([&](Run::State& r) {
    r.start = seams_.clock->steady() - std::chrono::seconds(754);
    r.con.lines.assign(demoLines.begin(), demoLines.end());
    r.con.step = 4;
    r.con.steps = 11;
    r.con.stepText = "Iron Tide: finding every function (about 15 minutes, once)";
    if (shotN_ == 6) {
      r.reason = longReason;
      r.con.lines.insert(r.con.lines.end(), longFailLines.begin(), longFailLines.end());
    } else if (shotN_ == 5) {
      r.reason =
          "The Visual Studio Build Tools did not install. Install them with 'Desktop development with C++', "
          "then run Setup.cmd again.";
      r.con.lines.insert(r.con.lines.end(), failLines.begin(), failLines.end());
    }
  });
  msg_.clear();
  switch (shotN_) {
    case 0:
      st_.Game = makeDemoGame(m_);
      knowGame(st_.Game, m_.isGame(st_.Game));  // the tour's own loop may look; the frame never does
      page_ = Page::start;
      found_ = "Found in your Steam library";
      break;
    case 1:
      page_ = Page::start;
      st_.Game.clear();
      break;
    case 2:
      page_ = Page::work;
      details_ = false;
      break;
    case 3:
      page_ = Page::work;
      details_ = true;
      break;
    case 4:
      page_ = Page::done;
      launchers_ = {sys::joinPath({repoDir(), "Iron Tide (kiln).cmd"}),
                    sys::joinPath({repoDir(), "Harbor Siege (kiln).cmd"})};
      break;
    case 5:
    case 6:
      page_ = Page::fail;
      logPath_ = "x";
      break;
    case 7:
      if (m_.Choices.empty()) {
        quitting_ = true;
        break;
      }
      page_ = Page::choose;
      st_.Picked = std::vector<std::string>{};
      for (size_t i = 0; i < m_.Choices.size(); i += 4) st_.Picked->push_back(m_.Choices[i].ID);
      break;
    default:
      quitting_ = true;
  }
}

void App::saveShot(cairo_surface_t* dst) {
  if (shots_.empty() || frame_ % 8 != 7) return;
  if (savedFrame_ == frame_) return;  // a tick may draw several times: one file per scene
  savedFrame_ = frame_;
  (void)sys::makeDirs(shots_, 0755);
  cairo_surface_flush(dst);
  (void)ui::writePng(dst, sys::joinPath({shots_, strf("screen-%d.png", shotN_)}));
  shotN_++;
}

}  // namespace kiln::app
