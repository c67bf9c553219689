// 3. A setup's output: the generated output printed by cat under the pseudo terminal, through Clean's
// carry, App::out, the console model and the build log, against the same cat under script(1).
#include <cstdio>
#include <fstream>
#include <sstream>

#include <stdexcept>

#include "bench/process/figures.h"
#include "bench/process/process.h"
#include "sys/strings.h"

namespace kiln::bench {

Section setupOutputFigure(Context& c) {
  Section s{"3. Setup output through the pseudo terminal", {}, {}, {}};
  const std::string log = c.work + "/build.log", report = c.work + "/setup-tool.out",
                    typescript = c.work + "/script.out";
  Command ours{{KILN_SETUP_TOOL, log, c.work, "cat", c.setupOutput}, {}, report, ""};
  Command peer{{"script", "-qfec", "cat '" + c.setupOutput + "'", "/dev/null"}, {}, typescript, ""};
  s.commands = {ours.text(), peer.text()};

  std::vector<double> oursWall, peerWall;
  long rss = 0;
  std::string modelText;
  int reps = c.reps(5);
  for (int r = 0; r <= reps; r++) {
    for (int j = 0; j < 2; j++) {
      bool first = (j + r) % 2 == 0;
      Timing t = timed(first ? ours : peer);
      mustSucceed(first ? "the setup tool" : "script", t);
      if (r == 0) continue;
      (first ? oursWall : peerWall).push_back(t.seconds);
      if (first) {
        std::ifstream in(report);
        std::string word, lines, step, steps;
        long kib = 0;
        in >> word >> lines >> word >> step >> word >> kib;
        rss = std::max(rss, kib);
        modelText = "console model after the run: " + lines + " lines, step " + step;
      }
    }
  }
  double o = median(oursWall), p = median(peerWall);
  s.rows.push_back({"term::Start + CleanCarry + App::out against script -qfec", spread(oursWall),
                    spread(peerWall), o / p, "≤ 1.2", o <= 1.2 * p});
  s.rows.push_back({"peak resident memory of the reading process", strf("%.1f MB", double(rss) / 1024), "",
                    -1, "< 64 MB", rss < 64 * 1024});
  s.notes.push_back(strf("%.1f MB of output, median of %d runs each, alternating; %s.",
                         double(c.setupBytes) / 1e6, reps, modelText.c_str()));
  s.notes.push_back("Peak memory is VmHWM of the reading process (/proc/self/status) at its end.");
  std::remove(log.c_str());
  std::remove(typescript.c_str());
  return s;
}

}  // namespace kiln::bench
