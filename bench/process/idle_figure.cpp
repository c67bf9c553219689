// 5. Idle cost: the CPU the installer uses while a screen only sits there, over 30 seconds in a real
// window under Xvfb, read in nanoseconds from the scheduler: the start screen, the work screen of a setup
// that sleeps, and the picker.
#include <algorithm>
#include <chrono>
#include <thread>

#include <stdexcept>

#include "bench/process/figures.h"
#include "bench/process/loopback_server.h"
#include "bench/process/process.h"
#include "bench/process/xserver.h"
#include "sys/strings.h"

namespace kiln::bench {
namespace {

// One screen to measure. The goal is a share of one core, not a percentage: 0.01 allows 1 %, and
// the row text multiplies it by 100 for the reader.
struct Case {
  std::string name;
  std::vector<std::string> argv;
  double goal;
};

}  // namespace

Section idleFigure(Context& c) {
  Section s{"5. Idle cost in a real window", {}, {}, {}};
  const double window = c.smoke ? 0.5 : 30.0;

  // The sleeper's project: a tiny archive, and a game folder where the build folder keeps its copy.
  const std::string project = c.work + "/sleeper.zip";
  // The source folder is rebuilt from nothing so that leftovers of an earlier run cannot get in,
  // and zipping from inside sleeper-src makes bench-sleeper-main the top folder of the archive.
  capture(
      "cd '" + c.work +
      "' && rm -rf sleeper-src && mkdir -p sleeper-src/bench-sleeper-main && echo x > "
      "sleeper-src/bench-sleeper-main/README && cd sleeper-src && zip -qr ../sleeper.zip bench-sleeper-main");
  c.server->serve("/quillon/bench-sleeper/archive/2222222222222222222222222222222222222222.zip", project);

  std::vector<Case> cases = {
      {"start screen (kiln)", {KILN_BIN}, 0.01},
      {"work screen, setup sleeping (kiln_bench_sleeper -build)", {KILN_SLEEPER_BIN, "-build"}, 0.05},
      {"picker (kiln -all)", {KILN_BIN, "-all"}, 0.01},
  };
  for (const Case& k : cases) {
    std::vector<double> shares, xShares;
    for (int r = 0; r < c.reps(3); r++) {
      std::vector<std::string> env = c.privateEnv("idle");
      // Cuts a five-character prefix such as HOME= off the first entry, so privateEnv has to keep
      // that variable in front.
      std::string home = env[0].substr(5);
      capture("mkdir -p '" + home + "/kiln/bench-sleeper/game' && touch '" + home +
              "/kiln/bench-sleeper/game/bench.dat'");
      Command cmd{k.argv, env, "", ""};
      if (r == 0) s.commands.push_back(cmd.text());
      pid_t pid = startBackground(cmd, c.work + "/idle.err");
      if (pid <= 0) throw std::runtime_error("cannot start " + k.argv[0]);
      // The child runs in the background, so it has to be killed before the throw or it would
      // outlive this function.
      if (!waitForWindow(c.display, pid, 20)) {
        killTree(pid);
        throw std::runtime_error("no window for " + k.name);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(c.smoke ? 200 : 1000));  // start-up settles
      // Both counters run up from the start of their process, so the cost is the difference of two
      // readings. The X server is read at the same moments to show the work done there meanwhile.
      int64_t cpu0 = runNsOf(pid), x0 = runNsOf(c.xserverPid);
      int64_t t0 = monotonicNs();
      std::this_thread::sleep_for(std::chrono::duration<double>(window));
      int64_t cpu1 = runNsOf(pid), x1 = runNsOf(c.xserverPid);
      // Divides by the time that really passed, since a sleep may run over. With 150,000,000 ns of
      // CPU in 30 s the share is 0.005, half of a 0.01 goal.
      double wall = double(monotonicNs() - t0);
      killTree(pid);
      shares.push_back(double(cpu1 - cpu0) / wall);
      xShares.push_back(double(x1 - x0) / wall);
    }
    auto [lo, hi] = std::minmax_element(shares.begin(), shares.end());
    double share = median(shares);
    Row row{k.name,
            strf("%s (%s–%s)", percent(share).c_str(), percent(*lo).c_str(), percent(*hi).c_str()),
            strf("%.0f s", window),
            share,
            strf("≤ %.0f %% of a core", k.goal * 100),
            share <= k.goal};
    // Makes the report print the ratio with percent() instead of ratioText().
    row.share = true;
    s.rows.push_back(row);
    s.notes.push_back(strf("%s: the X server used %s of a core meanwhile (median).", k.name.c_str(),
                           percent(median(xShares)).c_str()));
  }
  s.notes.push_back(
      strf("CPU is the time on a processor of the process's threads from /proc/PID/task/*/schedstat "
           "(nanoseconds) over %.0f s, after the window appeared and one second passed; %d runs each, "
           "median (min–max); the ratio column is the share of one core.",
           window, c.reps(3)));
  return s;
}

}  // namespace kiln::bench
