// kiln_bench_setup LOG DIR COMMAND ARGS...: a setup's output as the build run takes it: the command under
// the pseudo terminal, every chunk cleaned and passed to App::out, into the console model and the log.
// Prints the number of console lines, the step, and the peak resident size in KiB.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/run.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s LOG DIR COMMAND ARGS...\n", argv[0]);
    return 2;
  }
  kiln::app::BuildLog log(argv[1], {});
  if (!log.isOpen()) {
    std::perror(argv[1]);
    return 1;
  }
  kiln::app::Run run;
  run.edit([](kiln::app::Run::State& r) { r.con.reset("Getting the kiln's source"); });
  auto proc = kiln::term::Start(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
  if (!proc.ok()) {
    std::fprintf(stderr, "%s\n", proc.error().text().c_str());
    return 1;
  }
  run.streamOutput(**proc, &log);
  uint32_t code = (*proc)->Wait();
  log.close();
  // VmHWM, the peak of this program's own memory: getrusage's ru_maxrss would also count what the
  // process held before exec, as a fork of a large parent.
  long peakKiB = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) peakKiB = std::atol(line.c_str() + 6);
  }
  run.edit([&](const kiln::app::Run::State& r) {
    std::printf("lines %zu step %lld/%lld maxrss %ld\n", r.con.lines.size(), (long long)r.con.step,
                (long long)r.con.steps, peakKiB);
  });
  return code == 0 ? 0 : 1;
}
