/*
 * Gives programs under test a private environment and turns their run times into the report's
 * text. A figure passes each Timing through mustSucceed before using its seconds; spread then
 * builds one cell from median and seconds.
 */
#include <algorithm>
#include <stdexcept>

#include "bench/process/figures.h"
#include "bench/process/loopback_server.h"
#include "bench/process/process.h"
#include "sys/strings.h"

namespace kiln::bench {

std::vector<std::string> Context::privateEnv(const std::string& name) const {
  std::string home = work + "/home-" + name;
  // Reusing a name wipes the earlier home, so state from that run cannot carry over.
  removeTree(home);
  capture("mkdir -p '" + home + "/.config' '" + home + "/tmp'");
  std::string base = server ? server->base() : "http://127.0.0.1:9";
  std::vector<std::string> env{"HOME=" + home,
                               "XDG_CONFIG_HOME=" + home + "/.config",
                               "TMPDIR=" + home + "/tmp",
                               "KILN_WEB_BASE=" + base + "/",
                               "KILN_API_BASE=" + base,
                               "KILN_RAW_BASE=" + base};
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  // Sorts its own copy, leaving the caller's runs in order.
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  // Four runs of 1, 2, 4 and 9 give 3.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string spread(const std::vector<double>& v) {
  if (v.empty()) return "";
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  // Each value picks its own unit, so 0.998 s shows as 998.00 ms beside 1.002 s.
  return seconds(median(v)) + " (" + seconds(*lo) + "–" + seconds(*hi) + ")";
}

std::string seconds(double s) {
  if (s >= 1) return strf("%.3f s", s);
  if (s >= 0.001) return strf("%.2f ms", s * 1e3);
  return strf("%.1f µs", s * 1e6);
}

std::string percent(double share) {
  return strf("%.2f %%", share * 100);
}

std::string ratioText(double r) {
  // Row's default ratio of -1 becomes an empty cell.
  return r < 0 ? "" : strf("%.2f", r);
}

void mustSucceed(const std::string& what, const Timing& t) {
  if (t.exitCode != 0) {
    throw std::runtime_error(strf("%s ended with exit code %d: %s", what.c_str(), t.exitCode, t.err.c_str()));
  }
}

}  // namespace kiln::bench
