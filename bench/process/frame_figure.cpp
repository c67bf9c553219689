// 4. Frame cost: one Draw of every screen, at scale 1 and 2, as a share of the 33.3 ms tick (the draw
// benchmark's own timings).
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "bench/process/figures.h"
#include "bench/process/process.h"
#include "sys/strings.h"

namespace kiln::bench {

Section frameFigure(Context& c) {
  Section s{"4. Frame cost", {}, {}, {}};
  const std::string out = c.work + "/draw.json";
  // The benchmark's JSON goes to the file out, which is parsed once the run has succeeded.
  Command bench{{KILN_DRAW_BENCH, "--benchmark_format=json",
                 c.smoke ? "--benchmark_min_time=0.001" : "--benchmark_min_time=0.5",
                 "--benchmark_repetitions=" + std::to_string(c.reps(5))},
                {},
                out,
                ""};
  s.commands = {bench.text()};
  Timing t = timed(bench);
  mustSucceed("the draw benchmark", t);

  nlohmann::json j;
  try {
    std::ifstream in(out);
    j = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("the draw benchmark's output: ") + e.what());
  }
  // In seconds, like the converted times below.
  const double tick = 1.0 / 30;
  // Every repetition of each Draw, in the order the benchmark ran them.
  std::vector<std::string> order;
  // The map sorts by name, so order keeps the sequence in which the screens first appeared.
  std::map<std::string, std::vector<double>> runs;
  for (const auto& b : j.at("benchmarks")) {
    // With repetitions the benchmark library also reports aggregates such as mean and stddev;
    // counting those as runs would distort the median and spread.
    if (b.value("run_type", "iteration") != "iteration") continue;
    // Repetitions of one Draw share a run_name, which gathers them into one row.
    std::string name = b.value("run_name", b.value("name", ""));
    double t = b.value("cpu_time", 0.0);
    std::string unit = b.value("time_unit", "ms");
    // Converts to seconds, so 0.5 ms becomes 0.0005; an unrecognised unit is taken as seconds
    // already.
    double secs = unit == "ms" ? t / 1e3 : unit == "us" ? t / 1e6 : unit == "ns" ? t / 1e9 : t;
    if (!runs.count(name)) order.push_back(name);
    runs[name].push_back(secs);
  }
  for (const std::string& name : order) {
    const std::vector<double>& v = runs[name];
    // The scale is known only from the name's suffix, so a benchmark not ending in _k2 is held to
    // the tighter goal.
    bool k2 = endsWith(name, "_k2");
    double share = median(v) / tick;
    // About 3.3 ms at scale 2 and 1 ms otherwise.
    double goal = k2 ? 0.10 : 0.03;
    // BM_Draw/start_k1 becomes start_k1; without a slash, npos + 1 wraps to 0 and the whole name
    // stays.
    std::string screen = name.substr(name.find('/') + 1);
    Row row{
        "Draw " + screen, spread(v), "33.3 ms tick", share, k2 ? "≤ 10 % of the tick" : "≤ 3 % of the tick",
        share <= goal};
    // Marks the ratio as a percentage: a 0.5 ms median is 1.5 % of the tick.
    row.share = true;
    s.rows.push_back(row);
  }
  if (s.rows.empty()) throw std::runtime_error("the draw benchmark reported nothing");
  s.notes.push_back(
      strf("CPU time of one Draw into a fresh-content image surface, %d repetitions of the benchmark, "
           "median (min–max); the ratio column is the median's share of the 33.3 ms tick. These are hot "
           "loops (the shaped lines cached from the Draw before): they guard against regressions; the "
           "cost a user feels is figure 8's, in a real window. work_long_lines has the console full of "
           "1,000-character lines, each shortened to the box.",
           c.reps(5)));
  return s;
}

}  // namespace kiln::bench
