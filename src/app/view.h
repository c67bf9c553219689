// The view: everything one frame shows, copied out of the record once per tick (under mu for the fields
// the background tasks write), then compared with the view last painted and painted from alone. A screen
// that starts to show something new adds it here, and the comparison sees it without more ado.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/canvas.h"

namespace kiln::app {

// The page the window shows.
enum class Page { start, work, done, fail, choose, pick };
// The page's name ("start", "work", ...), for test messages and the log.
std::ostream& operator<<(std::ostream& out, Page p);

// What a message says, which its colour shows: news (ink), something done (good), a warning (warn),
// a failure (bad).
enum class Tone { note, done, warning, failure };

struct View {
  // The frame.
  double k = 1;
  int px = -1, py = -1;  // the logical pointer point
  ui::Color accent = ui::defaultAccent;
  std::string title;
  std::string msg;  // the message line as shown
  Tone msgTone = Tone::warning;
  bool allGames = false;
  Page page = Page::start;
  std::string newTag;
  std::optional<ui::Rect> ring;  // the focused target, once the keyboard was used
  std::string ringId;            // its name when it has one (a scrolled row): it is found by that

  // Start (and repoDir for done).
  bool gameReady = false;
  std::string found, gameDir, gameName, filesText, repoDir, note;
  bool hasChoices = false;
  bool stopping = false;    // a cancelled run is still ending: no build can start
  std::string space;        // the build folder's drive: "38 GB free", or that it has less than a build needs
  bool spaceShort = false;  // less is free than the manifest's space: the build button in the warning colour
  // Start and choose: the game has no setup for this system ("This game builds on Windows only."), said
  // in the note's place and instead of the choose page's advice; no build button is on.
  std::string noSetup;

  // Work.
  int64_t step = 0, steps = 0;
  std::string stepText;
  long long elapsed = 0;  // whole seconds since the run started
  std::string download;   // the download line, shown instead of the step while a source arrives
  std::string timeLine;   // below the bar: the time so far and, from the last build, the time left
  // The bar's filled part, 0 to 1: moved within a step by its expected time, at most once a second (a
  // screen reader's and the taskbar's percentage).
  double fraction = 0;
  double sweepFrom = 0, sweepTo = 0;  // where the highlight moves, as parts of the bar; equal: it stands
  bool askStop = false;               // Cancel was pressed: the row asks whether to stop the build
  bool details = false;
  std::vector<std::string> console;  // the last 14 lines, with details only
  bool input = false;         // the setup runs: its console takes the keys and shows a cursor
  bool consoleFocus = false;  // the console has the keyboard focus: its cursor is filled
  bool waiting = false;       // silent, its last line unfinished: the setup may be waiting for an answer

  // Done.
  std::vector<std::string> launchers;
  size_t listFirst = 0;  // the first row the list of the launchers after the first one shows
  bool update = false;   // "Update to this version" rather than "Rebuild"

  // Fail.
  std::string reason;
  bool hasLog = false;
  std::vector<std::string> tail;  // the last 40 lines that are not blank, oldest first

  // Choose.
  struct Choice {
    std::string id, label, note;
    bool ticked = false;
    bool operator==(const Choice&) const = default;
  };
  std::vector<Choice> choices;
  size_t picked = 0;

  // Pick.
  std::string plat;
  std::vector<std::string> filters;  // "" (every platform) first
  struct Game {
    std::string title, platform;
    bool built = false;
    bool operator==(const Game&) const = default;
  };
  std::vector<Game> games;
  std::string query;  // the typed filter
  size_t top = 0;     // the first row of the list in view

  bool operator==(const View&) const = default;
};

// The start screen's line about the build folder's drive: "38 GB free" (whole gigabytes from 10, one
// decimal below, never rounded up), or "Only 2.5 GB free: a build needs 4.0 GB." with true when less
// than neededGB is free.
std::pair<std::string, bool> spaceLine(uint64_t freeBytes, std::optional<double> neededGB);

}  // namespace kiln::app
