// 3. A setup's output: the generated output printed by cat under the pseudo terminal, through Clean's
// carry, App::out, the console model and the build log, against the same cat under script(1) with the
// terminal mode the installer sets (no LF to CR LF), and under script's own mode.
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
  struct Contender {
    Command command;
    std::vector<double> wall;
  };
  // The installer turns the terminal's LF to CR LF off, so that output arrives as it was written; the
  // peer that reads the same terminal does the same. With it on, the writer's side turns every line
  // into two writes and the two sides wake each other less often, which on this machine is faster.
  std::vector<Contender> all = {
      {{{KILN_SETUP_TOOL, log, c.work, "cat", c.setupOutput}, {}, report, ""}, {}},
      {{{"script", "-qfec", "stty -onlcr; cat '" + c.setupOutput + "'", "/dev/null"}, {}, typescript, ""},
       {}},
      {{{"script", "-qfec", "cat '" + c.setupOutput + "'", "/dev/null"}, {}, typescript, ""}, {}},
  };
  for (const Contender& k : all) s.commands.push_back(k.command.text());

  long rss = 0;
  std::string modelText;
  int reps = c.reps(5);
  for (int r = 0; r <= reps; r++) {  // the first round only warms the caches
    for (size_t j = 0; j < all.size(); j++) {
      const size_t at = (j + size_t(r)) % all.size();  // the order rotates
      Timing t = timed(all[at].command);
      mustSucceed(at == 0 ? "the setup tool" : "script", t);
      if (r == 0) continue;
      all[at].wall.push_back(t.seconds);
      if (at == 0) {
        std::ifstream in(report);
        std::string word, lines, step, steps;
        long kib = 0;
        in >> word >> lines >> word >> step >> word >> kib;
        rss = std::max(rss, kib);
        modelText = "console model after the run: " + lines + " lines, step " + step;
      }
    }
  }
  const double ours = median(all[0].wall), sameMode = median(all[1].wall), ownMode = median(all[2].wall);
  s.rows.push_back({"term::Start + CleanCarry + App::out against script -qfec, the same terminal mode",
                    spread(all[0].wall), spread(all[1].wall), ours / sameMode, "≤ 1.2",
                    ours <= 1.2 * sameMode});
  s.rows.push_back({"term::Start + CleanCarry + App::out against script -qfec, its own mode (LF to CR LF)",
                    spread(all[0].wall), spread(all[2].wall), ours / ownMode, "", true});
  s.rows.push_back({"peak resident memory of the reading process", strf("%.1f MB", double(rss) / 1024), "",
                    -1, "< 64 MB", rss < 64 * 1024});
  s.notes.push_back(strf("%.1f MB of output, median of %d runs each, the order rotating; %s.",
                         double(c.setupBytes) / 1e6, reps, modelText.c_str()));
  s.notes.push_back(
      "The installer's terminal does not turn LF into CR LF (a program's own CR LF would arrive as CR CR "
      "LF); the goal row gives script the same mode with stty -onlcr. Under script's own mode the writer "
      "does more work per line, yet the whole takes less time here: the two sides wake each other less "
      "than half as often.");
  s.notes.push_back("Peak memory is VmHWM of the reading process (/proc/self/status) at its end.");
  std::remove(log.c_str());
  std::remove(typescript.c_str());
  return s;
}

}  // namespace kiln::bench
