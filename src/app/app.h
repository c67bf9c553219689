// The application record: what the screens draw from, the click handlers change and the background
// tasks report into, all of it private, with the frame operations the window loop calls and the const
// getters the frame, main and the tests read (tests set a scene through app_testing.h).
//
// Threads: the frame thread runs Layout, Update, view, paint, every click handler and every function taken
// from the queue. Background tasks (update check, pick, folder dialog, game-folder looks, process reapers)
// touch the record only through offerRelease and queue (the fields guarded by `mu_`), and hand everything
// else to the frame thread through the queue; the motion follower sets an atomic flag. The build run
// (app/run.h) keeps its own state under its own lock and queues its outcome too. The frame takes `mu_`
// and the run's lock once a tick each to copy the view, and paints without either.
//
// Files: app.cpp (record, Layout, Update, the queue), keys.cpp (focus and keys), console_input.cpp (the keys
// the setup's console sends to the setup), view.cpp (the view and whether to paint), game.cpp (load,
// save, launchers), game_check.cpp (whether the folder holds the game),
// build.cpp (starting, cancelling and ending a run; the run is run.cpp, its sources source_pipeline.cpp),
// dialogs.cpp, desktop.cpp, picker.cpp, screens.cpp, shots.cpp.
#pragma once

#include <cairo.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/access_tree.h"
#include "app/run.h"
#include "app/screens.h"
#include "app/source_pipeline.h"
#include "app/view.h"
#include "app/window.h"
#include "fetch/archive.h"
#include "fetch/release.h"
#include "fetch/unpack.h"
#include "manifest/manifest.h"
#include "manifest/state.h"
#include "sys/attention.h"
#include "sys/clock.h"
#include "sys/error.h"
#include "term/term.h"
#include "ui/canvas.h"

namespace kiln::app {

// The seams a test replaces: the clock, the look at the game folder, the fetch of one source. Set when the
// record is made (tests reach them through app_testing.h's seams()).
struct Seams {
  const sys::Clock* clock = &sys::Clock::system();
  // Whether dir holds mf's game; run on a background task.
  std::function<bool(const manifest::Manifest& mf, const std::string& dir)> holdsGame =
      [](const manifest::Manifest& mf, const std::string& dir) { return mf.isGame(dir); };
  SourcePipeline::Fetch fetchSource = SourcePipeline::defaultFetch();
  // Starts the setup under a pseudo terminal; run on the run's task.
  Run::Starter startSetup = term::Start;
  // The bytes free on the drive of a folder (or its nearest existing parent); run on a background task.
  std::function<std::optional<uint64_t>(const std::string& folder)> freeBytes = fetch::freeBytes;
  // The code host and the stall limit, read from the environment once, when the record is made.
  fetch::HostOptions hosts = fetch::fromEnvironment();
  // How much of a run's output its build log keeps.
  BuildLog::Limits logLimits{};
};

class App {
 public:
  // Main thread, before the loop. Builds the record: fonts, KILN_LAUNCHER=1, then the catalog and the
  // picker (allGames) or the embedded manifest and load. Errors: the font parser's, "catalog.json: ...",
  // "launcher.json: ...".
  static Result<std::unique_ptr<App>> newApp(bool allGames);

  // Frame thread (or the main thread before the loop). A record with nothing loaded: fonts may be null
  // for a record that is never painted; seams are the real clock, look and fetch unless a test gives
  // its own.
  explicit App(std::shared_ptr<ui::Fonts> fonts, Seams seams = {});
  // The program never destroys its record; a test's record waits here (on the test's thread) for its
  // looks at the game folder.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- Frame operations (frame thread) --------------------------------------------------------------
  // The window the frame operations read their input from and report to; null detaches it. The window
  // must outlive the attachment.
  void attach(Window* w) { window_ = w; }
  // Stores the window's scale factor and gives the drawing surface's size in device pixels.
  std::pair<int, int> Layout(int outsideWidth, int outsideHeight);
  // One tick: the queued work, then this tick's presses and keys; false ends the window loop regularly
  // (the window closes, or the tour is done), after ending a running setup.
  bool Update();
  // What the frame shows now, copied out of the record; takes mu_ and the run's lock once each. No
  // file-system call.
  View view();
  // Paints v into dst, only the device rows [top, bottom) (the rest keeps what was there), and registers
  // this frame's click targets. Reads nothing of the record but v and the frame counter; takes no lock.
  void paint(cairo_surface_t* dst, const View& v, int top, int bottom);
  // view() painted into the whole of dst.
  void Draw(cairo_surface_t* dst);

  // What painting v takes, against the view last painted whole: nothing, only the work screen's moving
  // highlight (highlightRows), or everything; `all` makes v the view last painted. The window loop keeps
  // the last frame and its targets for `none`.
  enum class Repaint { none, highlight, all };
  Repaint needsDraw(const View& v);
  // The device rows [first, last) of the work screen's progress bar, where the highlight moves.
  std::pair<int, int> highlightRows() const;
  // The accessibility tree of the frame last painted from v (app/access_tree.h).
  AccessTree accessTree(const View& v) const { return app::accessTree(v, nextHits_, nextInert_); }
  // The scale factor Layout stored: device pixels per logical one.
  double scale() const { return k_; }
  // The faces the record paints with (null for a record that is never painted).
  ui::Fonts* fonts() const { return fonts_.get(); }
  // The click targets the last paint registered, in the order painted (the first one a point is in takes
  // a press); the next Update tests its presses against them.
  const std::vector<ui::Hit>& targets() const { return nextHits_; }
  // The window title at start-up: the game's, or the launcher's in all-games mode (program_info.h).
  std::string windowTitle() const;

  // Any thread. Appends fn to `later_` under mu_; the next Update runs it on the frame thread.
  void queue(std::function<void()> fn);

  // Frame thread. Starts the update check task for the loaded manifest; its answer arrives through
  // offerRelease, an empty one when the host has no newer release or cannot be reached.
  void startUpdateCheck();
  // A newer release of the program: its tag (empty: none) and its page.
  struct NewRelease {
    std::string tag, url;
  };
  // Any thread; takes mu_. The newer release the header offers.
  NewRelease newRelease() const;
  // Any thread; takes mu_. Makes the header offer this release from the next view on; an empty tag takes
  // the notice away.
  void offerRelease(std::string tag, std::string url);
  // Frame thread, once. Follows the system's animation setting on a background task (sys/motion.h):
  // while it asks for reduced motion, the work page's highlight stands still.
  void followMotion();

  // ---- Loading a game (game.cpp, game_check.cpp), frame thread --------------------------------------
  // Makes m the current game: its accent, its state file read, its game folder found (the saved one,
  // the build folder's "game", then the search), the launchers of an earlier build; the start page, or
  // the done page when launchers exist. Never saves and never touches the message line.
  void load(manifest::Manifest m);
  // Records what a look at dir found, for the start screen; load and the game-folder dialog know it.
  void knowGame(const std::string& dir, bool holds);
  // Whether a look is under way (its answer not yet applied).
  bool lookingAtGame() const { return !looking_.empty(); }
  // The project's own folder: the build root joined with the manifest's name.
  std::string repoDir() const;
  // Writes state() to the state file. A failure is logged and puts "Could not save your choices: <cause>."
  // on the message line; false then.
  bool save();
  // Looks for the launcher scripts of the manifest's play pattern inside repoDir (a file-system call).
  void findLaunchers();

  // ---- Folder dialogs (dialogs.cpp), frame thread -------------------------------------------------------
  // Opens the system folder dialog titled `title` on a background task, on the folder start where the
  // dialog can be told one; a chosen folder reaches continuation on the frame thread through the queue. A
  // cancelled dialog does nothing; when no dialog could be opened the message line says why (elsewhere
  // than Windows: what to install).
  void pickFolder(const std::string& title, std::function<void(std::string)> continuation,
                  const std::string& start = {});
  // "Choose folder…": a folder that holds the game becomes state().Game ("Chosen by you"); another says
  // on the message line which files it lacks.
  void chooseGame();
  // "Change…": any chosen folder becomes the build root; the launchers are looked for again.
  void chooseRoot();

  // ---- The build run (build.cpp, run.cpp) ---------------------------------------------------------
  // Frame thread. Saves the state and starts a run of the loaded game into the work screen; nothing while
  // the folder does not hold the game or an earlier (cancelled) run is still ending. A game with no setup
  // for this system builds nothing: the message line says where it builds (Manifest::noSetupHere).
  void build();
  // Frame thread. Back to the start screen with the "Stopped." message; the run ends its setup and hands
  // over a cancelled outcome.
  void cancel();
  // Any thread (the run locks itself). The run: its snapshot for the view, its guarded state for tests
  // and the tour.
  Run& run() { return run_; }

  // ---- A user who looks elsewhere (notice.cpp) ----------------------------------------------------------
  // Frame thread (or the main thread before the loop). The program as a notification's sender: its
  // name, its installed icon's name and its icon drawn at iconSize pixels in the current accent.
  sys::Sender sender(int iconSize) const;

  // ---- The all-games picker (picker.cpp), frame thread ----------------------------------------------
  // Whether this is the all-games launcher: the catalog was loaded at start-up.
  bool allGames() const { return allGames_; }
  // The catalog's games, in its order; empty outside all-games mode.
  const std::vector<manifest::Entry>& games() const { return games_; }
  // Shows the picker: no manifest, the default accent, the message line cleared, each game's "built"
  // mark read from its state file.
  void toPicker();
  // Fetches e's newest release in the background ("Getting <title>…" meanwhile); applyPick applies the
  // outcome on the frame thread.
  void pick(const manifest::Entry& e);
  // A pick's outcome: its manifest loaded at the release tag and the title changed, or "Couldn't get
  // <title>: <cause>" on the message line. Nothing while a run is on the work page.
  void applyPick(const manifest::Entry& e, const Result<fetch::Release>& got);

  // Frame thread. Ticks or unticks choice id (the choose page's cards); an emptied list stays a list.
  void toggle(const std::string& id);

  // ---- Desktop (desktop.cpp), frame thread ------------------------------------------------------------
  // Starts the launcher at path, detached; a failure to start says so on the message line.
  void play(const std::string& path);
  // Puts a shortcut of every launcher on the desktop (desktop entries, or Windows shortcuts); the
  // message line says what came of it.
  void desktop();
  // Hands target to the desktop's default program on a background task; a failure reaches the message
  // line as "Could not open <what>: <cause>." (what: "the log", "the folder", "the page").
  void open(const std::string& target, const std::string& what);

  // ---- Screenshot tour (shots.cpp), called by the tour's own loop around the frame operations ------
  // Main thread, before the loop: the loop becomes a tour that saves its frames into folder (empty: the
  // window is the user's). The tour's drive has a demonstration free space, so that its pictures are the
  // same wherever they are made.
  void tourInto(std::string folder);
  // The tour's folder; empty when there is no tour.
  const std::string& tourFolder() const { return shots_; }
  // After Update: sets the scene of this tick, if it is one that sets a scene.
  void shotScene();
  // After the tick's Draw: saves the frame, if this tick is one that saves.
  void saveShot(cairo_surface_t* dst);

  // ---- The game loaded, frame thread ---------------------------------------------------------------------
  // The loaded game's manifest; an empty one in the picker.
  const manifest::Manifest& manifest() const { return m_; }
  // The choices kept for it (the game folder, the build root, the choices picked, the commit built, the
  // steps' times), as load read them and the screens changed them since.
  const manifest::State& state() const { return st_; }
  // The state file they are saved to.
  const std::string& statePath() const { return stPath_; }
  // Where the game folder was found, as the start page says it ("Found in your Steam library", "Chosen
  // by you", ...); empty when it was not.
  const std::string& found() const { return found_; }
  // The launcher scripts of the last build (findLaunchers), sorted; the done page's Play buttons.
  const std::vector<std::string>& launchers() const { return launchers_; }
  // The build log of the last run; empty when no run made one.
  const std::string& logPath() const { return logPath_; }
  // The game's colour (the default one in the picker); the buttons and the window icon are drawn in it.
  ui::Color accent() const { return accent_; }

  // ---- The page, frame thread -------------------------------------------------------------------------
  // The page shown.
  Page page() const { return page_; }

  // ---- The message line, frame thread ----------------------------------------------------------------
  // Puts text on the message line as a message of this tone; an empty text clears the line.
  void say(Tone tone, std::string text) {
    msgTone_ = tone;
    msg_ = std::move(text);
  }
  // What the message line says (empty: nothing), and in which tone (its colour).
  const std::string& message() const { return msg_; }
  Tone messageTone() const { return msgTone_; }

  // ---- The fail page (details.cpp), frame thread -------------------------------------------------------
  // What "Copy details" copies: the reason, the output's last 100 non-blank lines, the log's path, the
  // program's version and the system.
  std::string detailsText();
  // Puts detailsText() into the clipboard; the message line says whether it went there.
  void copyDetails();

 private:
  friend struct TestingAccess;  // app_testing.h
  // Frame thread: carries out what a press on a page's target asks for.
  void perform(const Action& a);
  // Changes the window's title (a pick does).
  void setTitle(const std::string& title);
  // Starts a background look at the game folder when it changed, and on the start screen again at most
  // once a second; what it finds reaches the view on a later tick.
  void watchGame();
  // Starts a background look at the build folder's free space when the folder changed, and on the
  // start screen again at most every five seconds (free_space.cpp).
  void watchSpace();
  // After a run's outcome: when the window has no focus, a notification that the game is ready (done)
  // or that its build stopped.
  void announceEnd(bool done);
  // Once a tick: the work screen's bar on the window's progress display, when it changed.
  void showProgress();
  // The work page's bar, time line, download line and question, from the run's snapshot and the last
  // build's step times.
  void workProgress(View& v, const Run::Snapshot& run) const;
  // Frame thread: a run's outcome, queued by its task. 0 with launchers found: the done screen, with
  // the built commit saved; another failure: the fail screen; -2 (cancelled): the page stays.
  void runEnded(int64_t outcome, const std::string& builtCommit);

  Seams seams_;
  // The system the start and choose pages speak for (the note, where the game builds): this one, except
  // in the tour, whose pictures show a system the game builds on.
  std::string shownSystem_ = manifest::osKey;
  Run run_;              // its own lock: app/run.h
  bool focused_ = true;  // the window had the focus in the last tick
  // Painting: the scale, the faces, the ticks so far (the work page's highlight moves with them), this
  // tick's targets and those the last paint registered, its disabled buttons (ui::Frame::inert) and
  // whether the pointer was over a target (the hand cursor).
  double k_ = 1;
  std::shared_ptr<ui::Fonts> fonts_;  // srcs and the face cache
  int64_t frame_ = 0;
  std::vector<ui::Hit> hits_;
  std::vector<ui::Hit> nextHits_;
  std::vector<ui::Hit> nextInert_;
  bool hover_ = false;

  // The tour: its folder, the frames saved so far; true once it is done (the next Update ends the loop).
  std::string shots_;
  int shotN_ = 0;
  bool quitting_ = false;
  // The picker: the catalog (all-games mode is on exactly when it was loaded), each game's "built" mark,
  // the platform filter ("" for every platform).
  std::vector<manifest::Entry> games_;
  bool allGames_ = false;
  std::vector<bool> isBuilt_;
  std::string plat_;

  manifest::Manifest m_;
  manifest::State st_;
  std::string stPath_;
  std::string found_;
  std::vector<std::string> launchers_;
  std::string logPath_;
  ui::Color accent_ = ui::defaultAccent;
  Page page_ = Page::start;
  bool details_ = false;          // the work page shows the console
  bool askStop_ = false;          // the work page asks whether to stop the build (Cancel was pressed once)
  std::string msg_;               // the message line
  Tone msgTone_ = Tone::warning;  // what msg_ says: its colour on the message line
  // The system asks for less motion (the work page's highlight stands still): written by the task that
  // follows the setting (followMotion), which reaches it through a weak pointer.
  std::shared_ptr<std::atomic<bool>> reducedMotion_ = std::make_shared<std::atomic<bool>>(false);

  // Guarded by mu_: what background tasks hand over.
  mutable std::mutex mu_;
  NewRelease newRelease_;
  std::vector<std::function<void()>> later_;  // run by the next Update
  // Acts on one press or key against this tick's targets; true when it called a target's action.
  bool act(const Event& e);
  bool press(double x, double y);
  bool key(Key k);
  // A turn of the wheel, dy notches away from the user (negative: towards): the done page's list, the
  // picker's.
  bool wheel(double dy);
  size_t listFirst_ = 0;  // the first row of the done page's list of launchers
  // Assistive technology's press (activate) or focus of the target with rectangle r.
  bool reach(const ui::Rect& r, bool activate);

  Window* window_ = nullptr;
  std::deque<Event> pending_;  // events after an action wait for the targets of the frame it changed
  // The keyboard focus: a target of page focusPage_, known by its name or else by its rectangle from
  // one frame to the next.
  struct Focus {
    ui::Rect r;
    std::string id;
  };
  std::optional<Focus> focus_;
  // The focused target among this tick's targets, if it is there.
  const ui::Hit* focused() const;
  // Focuses h; a row of the picker's list is scrolled into view.
  void focusOn(const ui::Hit& h);
  // The keys of the picker (scrolling, the typed filter) before the common ones; true when it took k,
  // with called saying whether what it did changes this frame's targets.
  bool pickKey(Key k, bool& called);
  // The wheel on the picker: its list moves three rows a notch; true when it moved.
  bool pickWheel(double dy);
  // Typed text: on the picker it extends the filter.
  bool typed(const std::string& s);
  // The setup's console (console_input.cpp): whether it has the keyboard focus, giving it the focus, and
  // an event it takes (text and keys sent to the setup, Escape leaving it); true when it took e.
  bool consoleFocused() const;
  void focusConsole();
  bool toConsole(const Event& e);
  // The picker: the catalog indices it lists now, and the first row in view moved to `top` (clamped),
  // the focused game kept in view.
  std::vector<size_t> pickListed() const;
  bool scrollPick(long top);
  // Once a tick after the events: while the button that pressed the scroll bar is held, the list
  // follows the pointer.
  void dragPick(bool held);
  bool dragging_ = false;
  void revealPick(size_t game);
  size_t pickTop_ = 0;           // the first row of the list in view
  std::string query_;            // the typed filter
  int pressX_ = 0, pressY_ = 0;  // the logical point of the press being handled (the scroll bar reads it)
  Page focusPage_ = Page::start;
  bool keyboard_ = false;      // the keyboard was used since the last press: the focus ring shows
  int64_t savedFrame_ = -1;    // the tick whose frame the tour saved last
  std::optional<View> drawn_;  // the view last painted whole
  struct Shown {
    bool running = false;
    int64_t step = 0, steps = 0;
    bool operator==(const Shown&) const = default;
  } progressShown_;  // what showProgress last gave the screen

  // Looks at the game folder: the last answer, and the looks under way ("generation\nfolder").
  struct GameAnswer {
    uint64_t gen = 0;
    std::string dir;
    bool holds = false;
  };
  std::optional<GameAnswer> gameAnswer_;
  std::set<std::string> looking_;
  // Looks that have not handed their answer over yet.
  std::shared_ptr<std::atomic<int>> lookTasks_ = std::make_shared<std::atomic<int>>(0);
  uint64_t gameGen_ = 0;  // load makes a new generation: answers about the old manifest are dropped
  sys::Steady::time_point lookedAt_{};
  // The last look at the build folder's free space, and whether one is under way.
  struct SpaceAnswer {
    std::string root;
    std::optional<uint64_t> bytes;  // nullopt: the system did not say
  };
  std::optional<SpaceAnswer> spaceAnswer_;
  bool spaceLooking_ = false;
  sys::Steady::time_point spaceAt_{};

  // The picker's cached buttons (screens.h).
  PickLayer pickLayer_;
  // What the pages' targets call: perform on the frame thread.
  const Press press_ = [this](const Action& a) { perform(a); };
};

}  // namespace kiln::app
