// 7. The screenshot tour of the shipped build: its wall time, and its tick rate read off the files it
// saves (screen-0.png at tick 7, screen-5.png at tick 47).
#include <sys/stat.h>

#include <stdexcept>

#include "bench/process/figures.h"
#include "bench/process/process.h"
#include "sys/strings.h"

namespace kiln::bench {
namespace {

// Throws when the file is missing, so a tour that exits well but saved no picture still stops the
// figure. A double holds today's epoch seconds to under a microsecond, ample for gaps of a second
// or so.
double mtimeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("the tour did not save " + path);
  return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

}  // namespace

Section tourFigure(Context& c) {
  Section s{"7. Screenshot tour", {}, {}, {}};
  const std::string shots = c.work + "/shots";
  Command tour{{KILN_BIN, "-shots", shots}, c.privateEnv("tour"), "", ""};
  s.commands = {tour.text()};
  std::vector<double> walls, rates;
  int reps = c.reps(3);
  for (int r = 0; r < reps; r++) {
    // Without this, a picture left by the previous run could pass for one this run failed to save,
    // and its old time would spoil the rate.
    removeTree(shots);
    Timing t = timed(tour);
    mustSucceed("the tour", t);
    walls.push_back(t.seconds);
    // Start-up and exit fall outside this span: 40 ticks in 1.333 s give 30.
    rates.push_back(40 / (mtimeOf(shots + "/screen-5.png") - mtimeOf(shots + "/screen-0.png")));
  }
  double wall = median(walls), rate = median(rates);
  // The ticks alone take 1.67 s, which leaves about 0.33 s for start-up and exit.
  s.rows.push_back({"wall time of kiln -shots", spread(walls), "2 s", wall / 2, "< 2 s", wall < 2});
  s.rows.push_back({"ticks a second (40 ticks between screen-0 and screen-5)", strf("%.2f", rate), "30",
                    rate / 30, "30 a second (within 2 %)", rate > 29.4 && rate < 30.6});
  s.notes.push_back(
      strf("Median of %d runs; the tour ends at tick 50, so 50 ticks at 30 a second take 1.67 s.", reps));
  removeTree(shots);
  return s;
}

}  // namespace kiln::bench
