// The application record: every field the screens draw from, the click handlers change and the
// background tasks report into, with the frame operations the window loop calls.
//
// Threads: the frame thread runs Layout, Update, Draw, every click handler and every function taken from
// `later`. Background tasks (build, update check, pick, folder dialog, process reapers) touch the record
// only through the fields guarded by `mu`, and hand everything else to the frame thread through `later`.
//
// Files: app.cpp (record, Layout, Update, later), game.cpp (load, save, launchers), build.cpp (build run),
// dialogs.cpp, desktop.cpp, picker.cpp, screens.cpp, shots.cpp.
#pragma once

#include <cairo.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/screen.h"
#include "build/console.h"
#include "fetch/release.h"
#include "manifest/manifest.h"
#include "manifest/state.h"
#include "sys/attention.h"
#include "sys/error.h"
#include "term/term.h"
#include "ui/canvas.h"

namespace kiln::app {

using screen = int;
inline constexpr screen scrStart = 0, scrWork = 1, scrDone = 2, scrFail = 3, scrChoose = 4, scrPick = 5;

using Clock = std::chrono::system_clock;

// What one build run works from: copies taken when it starts, so that the task never reads frame-thread
// fields, and the run's log and cancel flag.
struct Run {
  manifest::Manifest m;
  manifest::State st;
  std::string repoDir;
  std::string commit;
  int log = -1;  // the open build log, or -1
  std::string logPath;
  std::shared_ptr<std::atomic<bool>> cancelled;
};

class App {
 public:
  // Builds the record: fonts, KILN_LAUNCHER=1, then the catalog and the picker (allGames) or the
  // embedded manifest and load. Errors: the font parser's, "catalog.json: ...", "launcher.json: ...".
  static Result<std::unique_ptr<App>> newApp(bool allGames);

  explicit App(std::shared_ptr<ui::Fonts> fonts);

  // ---- Frame operations (frame thread) --------------------------------------------------------------
  void attach(Screen* s) { screen_ = s; }
  // Stores the scale factor and gives the drawing surface's size in device pixels.
  std::pair<int, int> Layout(int outsideWidth, int outsideHeight);
  // One tick; false ends the window loop regularly.
  bool Update();
  // Paints the whole window and registers this frame's click targets.
  void Draw(cairo_surface_t* dst);
  // The same, painting only the device rows [top, bottom); the rest of dst keeps what was there.
  void Draw(cairo_surface_t* dst, int top, int bottom);

  // What the next frame has to paint, from what Draw shows (the record's fields, the pointer, the scale,
  // whether the game folder holds the game, the work screen's elapsed seconds and moving highlight)
  // against what it showed when this last gave `all`: nothing, only the highlight's rows
  // (highlightRows), or everything. The window loop keeps the last frame and its targets for `none`.
  enum class Repaint { none, highlight, all };
  Repaint needsDraw();
  // The device rows [first, last) of the work screen's progress bar, where the highlight moves.
  std::pair<int, int> highlightRows() const;
  // The window title at start-up: the game's, or the launcher's in all-games mode.
  std::string windowTitle() const;
  // Changes the window's title (a pick does).
  void setTitle(const std::string& title);

  // Appends fn to `later` under mu; any thread.
  void queue(std::function<void()> fn);

  // Device pixels to the logical point: truncate, divide by k, truncate.
  static std::pair<int, int> logicalPoint(double deviceX, double deviceY, double k);
  // Whether start-up asks the code host for a newer release.
  static bool updateCheckAllowed(const std::string& version, const std::string& shots, bool allGames);
  // Starts the update check task for the loaded manifest.
  void startUpdateCheck();

  // ---- Loading a game (game.cpp) --------------------------------------------------------------------
  // The manifest's accent colour, or the default accent when it has none that reads as a colour.
  static ui::Color accentOf(const manifest::Manifest& mf);
  void load(manifest::Manifest m);
  std::string repoDir() const;
  void save();
  void findLaunchers();

  // ---- Folder dialogs (dialogs.cpp) -----------------------------------------------------------------
  void pickFolder(const std::string& title, std::function<void(std::string)> continuation);
  void chooseGame();
  void chooseRoot();

  // ---- The build run (build.cpp) --------------------------------------------------------------------
  void build();
  int64_t runBuild(Run& run);
  void finish(int64_t code, Run& run);
  void cancel();
  void setReason(const std::string& text);
  // Appends text to the run's build log and the console model.
  void out(std::string_view s, int log);
  // Reads the setup's output to its end in 4096-byte chunks, each cleaned and passed to out.
  void streamOutput(term::Proc& proc, int log);

  // ---- A user who looks elsewhere (notice.cpp) ----------------------------------------------------------
  // The program as a notification's sender: its name, its installed icon's name and its icon drawn at
  // iconSize pixels in the current accent.
  sys::Sender sender(int iconSize) const;
  // After a run's outcome: when the window has no focus, a notification that the game is ready (done)
  // or that its build stopped.
  void announceEnd(bool done);
  // Once a tick: the work screen's step counter on the window's progress display, when it changed.
  void showProgress();

  // ---- The all-games picker (picker.cpp) ------------------------------------------------------------
  // The distinct platforms of the entries, most games first, ties in order of first appearance.
  static std::vector<std::string> platforms(const std::vector<manifest::Entry>& entries);
  // Whether repo's state file records a finished build.
  static bool built(const std::string& repo);
  void toPicker();
  // Fetches e's newest release in the background; applyPick() applies the outcome on the frame thread.
  void pick(const manifest::Entry& e);
  void applyPick(const manifest::Entry& e, const Result<fetch::Release>& got);
  void drawPick(ui::Frame& f);

  // ---- Screens (screens.cpp) ------------------------------------------------------------------------
  void drawStart(ui::Frame& f);
  void drawChoose(ui::Frame& f);
  void toggle(const std::string& id);
  void drawWork(ui::Frame& f);
  void drawDone(ui::Frame& f);
  void drawFail(ui::Frame& f);
  static std::string playLabel(const std::string& path);

  // ---- Desktop (desktop.cpp) ------------------------------------------------------------------------
  void play(const std::string& path);
  void desktop();
  void open(const std::string& target);
  static std::string slug(std::string_view text);

  // ---- Screenshot tour (shots.cpp) ------------------------------------------------------------------
  void shotScene();
  void saveShot(cairo_surface_t* dst);

  // ---- The record ------------------------------------------------------------------------------------
  // Frame thread.
  manifest::Manifest m;
  manifest::State st;
  std::string stPath;
  ui::Color accent = ui::defaultAccent;
  screen scr = scrStart;  // written under mu by build and cancel
  std::string found;
  std::string msg;
  bool details = false;
  double k = 1;
  std::shared_ptr<ui::Fonts> fonts;  // srcs and the face cache
  int64_t frame = 0;
  std::vector<ui::Hit> hits;
  std::vector<ui::Hit> nextHits;
  bool hover = false;
  std::string logPath;
  std::vector<std::string> launchers;
  std::string shots;
  int shotN = 0;
  bool quitting = false;
  bool focused = true;  // the window had the focus in the last tick
  std::vector<manifest::Entry> games;  // all-games mode is on exactly when this was loaded
  bool allGames = false;
  std::vector<bool> isBuilt;
  std::string plat;

  // Guarded by mu.
  std::mutex mu;
  build::Console con;  // lines, step, steps, stepText
  Clock::time_point start;
  int64_t pid = 0;
  std::string reason;
  std::string newTag;
  std::string newURL;
  std::vector<std::function<void()>> later;
  bool runActive = false;  // a run has started and not yet queued its outcome
  std::shared_ptr<std::atomic<bool>> runCancelled;

 private:
  Screen* screen_ = nullptr;
  bool wasDown_ = false;
  int64_t savedFrame_ = -1;  // the tick whose frame the tour saved last
  std::string drawnView_;    // what needsDraw saw when it last said true
  struct Shown {
    bool running = false;
    int64_t step = 0, steps = 0;
    bool operator==(const Shown&) const = default;
  } progressShown_;  // what showProgress last gave the screen
};

}  // namespace kiln::app
