// Runs every registered case, one line each, and closes with "N passed, N failed, N skipped". A case that
// hangs ends the whole run as a failure, so that a stuck pipe cannot stall the check forever.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "check.h"

namespace kiln::wintest {
namespace {

struct SkipCase {
  std::string reason;
};

std::vector<std::string> failures;

}  // namespace

void fail(const std::string& what, const char* file, int line) {
  const char* base = std::strrchr(file, '/');
  failures.push_back(std::string(base ? base + 1 : file) + ":" + std::to_string(line) + ": " + what);
}

void skip(const std::string& reason) {
  throw SkipCase{reason};
}

}  // namespace kiln::wintest

int main(int argc, char** argv) {
  using namespace kiln::wintest;
  const char* only = argc > 1 ? argv[1] : nullptr;  // a part of case names, to run a few
  std::atomic<int> running{-1};
  std::thread([&] {
    // A hang guard, not a speed check: no case here needs more than a few seconds.
    int last = -2, seconds = 0;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      int now = running.load();
      seconds = now == last ? seconds + 1 : 0;
      last = now;
      if (now >= 0 && seconds >= 90) {
        std::printf("FAIL %s: still running after 90 seconds\n", cases()[size_t(now)].name);
        std::fflush(stdout);
        ExitProcess(1);
      }
    }
  }).detach();

  int passed = 0, failed = 0, skipped = 0;
  for (size_t i = 0; i < cases().size(); i++) {
    const Case& c = cases()[i];
    if (only && !std::strstr(c.name, only)) continue;
    failures.clear();
    running = int(i);
    std::string skipReason;
    try {
      c.body();
    } catch (const SkipCase& s) {
      skipReason = s.reason;
    } catch (const std::exception& e) {
      fail(std::string("exception: ") + e.what(), __FILE__, __LINE__);
    }
    running = -1;
    if (!failures.empty()) {
      failed++;
      std::printf("FAIL %s\n", c.name);
      for (const std::string& f : failures) std::printf("    %s\n", f.c_str());
    } else if (!skipReason.empty()) {
      skipped++;
      std::printf("SKIP %s: %s\n", c.name, skipReason.c_str());
    } else {
      passed++;
      std::printf("PASS %s\n", c.name);
    }
    std::fflush(stdout);
  }
  std::printf("windows: %d passed, %d failed, %d skipped\n", passed, failed, skipped);
  return failed ? 1 : 0;
}
