// 6. Start-up: from just before exec to the first frame shown, for the installer and for a minimal SDL
// program that opens a window of the same size and shows one frame. A preloaded probe notes the time
// and ends the process, the same way for both.
#include <fstream>

#include <stdexcept>

#include "bench/process/figures.h"
#include "bench/process/process.h"
#include "sys/strings.h"

namespace kiln::bench {

Section startupFigure(Context& c) {
  Section s{"6. Start-up to the first presented frame", {}, {}, {}};
  const std::string stamp = c.work + "/first-frame";
  auto command = [&](std::vector<std::string> argv) {
    std::vector<std::string> env = c.privateEnv("startup");
    env.push_back(std::string("LD_PRELOAD=") + KILN_FIRST_FRAME_PROBE);
    env.push_back("KILN_FIRST_FRAME=" + stamp);
    return Command{std::move(argv), env, "", ""};
  };
  Command ours = command({KILN_BIN}), peer = command({KILN_SDL_MINIMAL}),
          defaults = command({KILN_SDL_MINIMAL, "--renderer"});
  s.commands = {ours.text(), peer.text(), defaults.text()};

  auto once = [&](const Command& cmd, const char* what) {
    std::remove(stamp.c_str());
    Timing t = timed(cmd);
    mustSucceed(what, t);
    std::ifstream in(stamp);
    long long ns = 0;
    if (!(in >> ns)) throw std::runtime_error(std::string(what) + " showed no frame");
    return double(ns - t.startNs) / 1e9;
  };
  std::vector<double> o, p, d;
  int reps = c.reps(11);
  for (int r = 0; r <= reps; r++) {  // round 0 warms the caches and is not counted
    for (int j = 0; j < 3; j++) {
      switch ((j + r) % 3) {
        case 0: {
          double v = once(ours, "kiln");
          if (r > 0) o.push_back(v);
          break;
        }
        case 1: {
          double v = once(peer, "the minimal SDL program");
          if (r > 0) p.push_back(v);
          break;
        }
        default: {
          double v = once(defaults, "the minimal SDL program with SDL's renderer");
          if (r > 0) d.push_back(v);
        }
      }
    }
  }
  double mo = median(o), mp = median(p), md = median(d);
  s.rows.push_back({"exec to first frame, against a minimal SDL program showing it the same way", spread(o),
                    spread(p), mo / mp, "≤ 1.5", mo <= 1.5 * mp});
  s.rows.push_back({"exec to first frame, against a minimal SDL program with SDL's default renderer",
                    spread(o), spread(d), mo / md, "", true});
  s.notes.push_back(
      strf("%d starts each, in turn, on one Xvfb that runs throughout (-noreset, as a desktop's "
           "server does), with a fresh private home; median (min–max). The clock "
           "stops when the first SDL_UpdateWindowSurfaceRects, SDL_UpdateWindowSurface or "
           "SDL_RenderPresent returns (a preloaded probe, the same for all).",
           reps));
  s.notes.push_back(
      "Under Xvfb SDL's default renderer is OpenGL on Mesa's software rasteriser, whose start "
      "alone is slower than the installer's whole start-up.");
  return s;
}

}  // namespace kiln::bench
