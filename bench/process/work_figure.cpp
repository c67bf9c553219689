// 8. A whole build in a real window: the large source archive downloaded from loopback and unpacked,
// then a setup that prints 56 lines a second of 580 characters. The CPU of the work screen while those
// lines stream, with the details shown and hidden (toggled with the screen's own button), and the
// program's peak resident memory over the whole build.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "bench/process/figures.h"
#include "bench/process/loopback_server.h"
#include "bench/process/process.h"
#include "bench/process/xserver.h"
#include "sys/strings.h"

namespace kiln::bench {
namespace {

bool waitForFile(const std::string& path, pid_t pid, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    if (reapIfDone(pid) >= 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A click at (x, y) of the window, in the window's pixels (scale 1).
void clickAt(const std::string& display, pid_t pid, int x, int y) {
  capture("DISPLAY=" + display + " xdotool search --onlyvisible --pid " + std::to_string(pid) +
          " | head -n1 | xargs -I{} env DISPLAY=" + display + " xdotool mousemove --window {} " +
          std::to_string(x) + " " + std::to_string(y) + " click 1");
}

double shareOver(pid_t pid, double seconds) {
  int64_t cpu0 = runNsOf(pid), t0 = monotonicNs();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return double(runNsOf(pid) - cpu0) / double(monotonicNs() - t0);
}

}  // namespace

Section workLoadFigure(Context& c) {
  Section s{"8. A whole build in a real window", {}, {}, {}};
  c.server->serve("/quillon/bench-builder/archive/3333333333333333333333333333333333333333.zip", c.archive);
  const double window = c.smoke ? 0.5 : 5.0;
  std::vector<double> shown, hidden, peaks;
  for (int r = 0; r < c.reps(3); r++) {
    std::vector<std::string> env = c.privateEnv("build");
    std::string home = env[0].substr(5), mark = home + "/setup";
    env.push_back("KILN_BENCH_MARK=" + mark);
    capture("mkdir -p '" + home + "/kiln/bench-builder/game' && touch '" + home +
            "/kiln/bench-builder/game/bench.dat'");
    Command cmd{{KILN_BUILDER_BIN, "-build"}, env, "", ""};
    if (r == 0) s.commands.push_back(cmd.text());
    pid_t pid = startBackground(cmd, c.work + "/build.err");
    if (pid <= 0) throw std::runtime_error("cannot start the builder");
    if (!waitForWindow(c.display, pid, 20) || !waitForFile(mark + ".started", pid, 120)) {
      killTree(pid);
      throw std::runtime_error("the build did not reach its setup (see " + c.work + "/build.err)");
    }
    // The setup streams for 15 s: details shown, then hidden.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    clickAt(c.display, pid, 116, 538);  // "Show details"
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    shown.push_back(shareOver(pid, window));
    clickAt(c.display, pid, 116, 538);  // "Hide details"
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    hidden.push_back(shareOver(pid, window));
    if (!waitForFile(mark + ".ended", pid, 60)) {
      killTree(pid);
      throw std::runtime_error("the setup did not end");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    peaks.push_back(double(peakRssKiBOf(pid)) / 1024.0);
    killTree(pid);
  }
  auto row = [&](const std::string& what, const std::vector<double>& v, double goal) {
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    Row rw{what,
           strf("%s (%s–%s)", percent(median(v)).c_str(), percent(*lo).c_str(), percent(*hi).c_str()),
           strf("%.0f s", window),
           median(v),
           goal > 0 ? strf("≤ %.0f %% of a core", goal * 100) : "",
           goal <= 0 || median(v) <= goal};
    rw.share = true;
    s.rows.push_back(rw);
  };
  row("work screen, details shown, setup printing 56 lines of 580 characters a second", shown, 0.05);
  row("work screen, details hidden, the same setup", hidden, 0);
  auto [lo, hi] = std::minmax_element(peaks.begin(), peaks.end());
  s.rows.push_back({"peak resident memory over the whole build (VmHWM)",
                    strf("%.1f MB (%.1f–%.1f)", median(peaks), *lo, *hi), "", -1, "", true});
  s.notes.push_back(strf(
      "%d builds: the %.1f MB archive from the loopback server at full speed, unpacked, then the setup. CPU "
      "is the time on a processor of the program's threads (schedstat) over %.0f s each way, a share of "
      "one core; memory is VmHWM (/proc/PID/status) once the setup has ended, in MiB.",
      c.reps(3), double(c.facts.archiveBytes) / 1e6, window));
  return s;
}

}  // namespace kiln::bench
