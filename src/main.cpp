// Process entry: the flags, the display, the guard, the start-up line, the record, -build, the update check, the loop.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/program_info.h"
#include "platform/display.h"
#include "platform/window.h"
#include "sys/fatal.h"
#include "sys/flags.h"
#include "sys/log.h"
#include "sys/strings.h"

using namespace kiln;

#ifdef _WIN32
// SDL's own WinMain (SDL2main) turns the UTF-16 command line into UTF-8 arguments and calls main, which
// SDL's flags rename to SDL_main: a C function.
extern "C" int main(int argc, char** argv);
#endif

int main(int argc, char** argv) {
  std::string program = argc > 0 ? argv[0] : "kiln";
  std::string shots;
  bool build = false;
  bool all = app::allValue() == "true";
  sys::FlagSet flags(program);
  flags.stringFlag(&shots, "shots", "render each screen into this folder as a PNG, then quit");
  flags.boolFlag(&build, "build", "start building at once (the game found or chosen before)");
  flags.boolFlag(&all, "all", "the all-games launcher: open on the list of games");
  auto parsed = flags.parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!parsed.proceed) {
    std::fputs(parsed.complaint.c_str(), stderr);
    return parsed.exitCode;
  }

  sys::guard([&] {
    sys::note(strf("start %s %s (%s)", program.c_str(), app::version().c_str(), app::commit().c_str()));
    auto made = app::App::newApp(all);
    if (!made.ok()) sys::fatal(made.error());
    // Without a display the window would be drawn nowhere and -build would run a setup nobody sees.
    const char* driverAsked = std::getenv("SDL_VIDEODRIVER");
    if (shots.empty() && !platform::displayReachable(driverAsked ? driverAsked : "")) {
      sys::note("no display");
      std::fprintf(stderr, "%s\n", platform::noDisplayText);
      std::fflush(nullptr);
      std::_Exit(1);
    }
    // The record lives until the process ends; background tasks may still hold it then.
    app::App* a = made->release();
    a->tourInto(shots);
    // The tour's frames do not depend on the system's animation setting.
    if (shots.empty()) a->followMotion();
    if (build) {
      a->build();
      // A build that did not start says why (on the message line too, once the window is up).
      if (a->page() != app::Page::work && !a->message().empty())
        std::fprintf(stderr, "kiln: %s\n", a->message().c_str());
    }
    // The update check is the first request, which loads the network library and its TLS chain: it
    // starts once the first frame is up, so that the two do not share the start.
    auto checkForUpdate = [a] {
      if (app::updateCheckAllowed(app::version(), a->tourFolder(), a->allGames())) a->startUpdateCheck();
    };
    Error failed = a->tourFolder().empty() ? platform::runWindow(*a, a->windowTitle(), checkForUpdate) : [&] {
      checkForUpdate();
      return platform::runTour(*a);
    }();
    if (failed) sys::fatal(failed);
  });
  std::fflush(nullptr);
  std::_Exit(0);
}
