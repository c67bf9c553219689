// The pages, each drawn from the view of the tick alone: these functions read nothing but their
// arguments, and what a press on one of their targets asks for comes back as an Action through `press`,
// for the record to carry out on the frame thread.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/view.h"
#include "ui/canvas.h"

namespace kiln::app {

// What a press on a target asks for.
struct Action {
  enum class Kind {
    openRelease,  // the update notice: the newer release's page
    allGames,     // back to the picker
    chooseGame,   // the game folder dialog
    chooseRoot,   // the build folder dialog
    showStart,    // Back, Rebuild
    showChoose,   // "Choose what to build"
    build,        // a build, or Try again
    toggle,       // tick or untick the choice `arg`
    selectAll,
    selectNone,
    details,       // show or hide the work page's console
    console,       // the console: the keys go to the setup
    cancel,        // the work page's Cancel: asks whether to stop
    stop,          // the question's "Stop": the build is cancelled
    keepBuilding,  // the question's "Keep building" (Escape)
    play,          // start the launcher `arg`
    desktop,       // shortcuts on the desktop
    openRoot,
    openLog,
    copyDetails,  // the fail page's details into the clipboard
    showRow,      // the done page's list of launchers from row `index`
    filter,  // the picker's platform `arg` ("" for all)
    pick,    // the picker's game number `index`
    scroll,  // the picker's scroll bar: the rows in view follow the point pressed
  };
  Kind kind;
  std::string arg;
  size_t index = 0;
};
using Press = std::function<void(const Action&)>;

// A target's function: calls press with a. press is the record's, which outlives every frame's targets.
inline std::function<void()> onPress(const Press& press, Action a) {
  return [&press, a = std::move(a)] { press(a); };
}

// The picker's buttons as they look with no pointer over them, below the header, and what they showed
// when they were drawn: each Draw copies the image in while nothing they show changes.
struct PickLayer {
  cairo_surface_t* image = nullptr;
  double k = 0;
  ui::Color accent;
  std::string plat;
  std::vector<std::string> filters;
  std::vector<View::Game> games;
  std::string query;
  size_t band = 0;  // the first of the list's rows it holds (pickBandRows of them)
  int width = 0, height = 0;
  PickLayer() = default;
  PickLayer(const PickLayer&) = delete;
  PickLayer& operator=(const PickLayer&) = delete;
  ~PickLayer() {
    if (image) cairo_surface_destroy(image);
  }
};

// The whole frame: background, header band, title, tagline, version, update notice, "All games", the
// page v shows, the message line and the focus ring. frame is the tick counter, the one value not in the
// view (it moves the work page's highlight); pickLayer is the picker's cached image.
void drawFrame(ui::Frame& f, const View& v, int64_t frame, PickLayer& pickLayer, const Press& press);

// The top of the message line, on its own row above the page's buttons. On the done page a message
// stands beside the buttons it follows instead (doneMessage).
inline constexpr double messageTop = 490;
inline constexpr double startMessageTop = 452;  // the start page's buttons begin at 478
inline constexpr double pickMessageTop = 544;   // the picker has no buttons below its list
inline constexpr ui::Rect doneMessage{614, 360, 864, 470};

// The done page with more launchers than fit as big buttons: the first stays the big main button, the
// rest are a list of listRows rows at a time that the wheel and the scroll bar move. listLastFirst is
// the last row the list can start at for this many launchers (0 when they all fit).
inline constexpr size_t bigPlayButtons = 4;
inline constexpr size_t listRows = 5;
size_t listLastFirst(size_t launchers);

// The name of the work page's console target, which takes the keys for the setup while it has the focus.
inline constexpr const char* consoleTarget = "console";

// The pages. Every position is in logical pixels of the 900 by 580 design; the ui primitives multiply
// by f.k.
void drawStart(ui::Frame& f, const View& v, const Press& press);
void drawChoose(ui::Frame& f, const View& v, const Press& press);
void drawWork(ui::Frame& f, const View& v, int64_t frame, const Press& press);
void drawDone(ui::Frame& f, const View& v, const Press& press);
void drawFail(ui::Frame& f, const View& v, const Press& press);
void drawPick(ui::Frame& f, const View& v, PickLayer& layer, const Press& press);

// The Play button's label for a launcher: "Play " and its file name without the extension and a
// trailing "(kiln)".
std::string playLabel(const std::string& path);

}  // namespace kiln::app
