// Starts a shell script under the pseudo terminal the way a build does, prints the setup's pid, and
// then only reads the output, until something kills this process (the test does, hard).
#include <cstdio>

#include "term/term.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR SCRIPT\n", argv[0]);
    return 2;
  }
  auto proc = kiln::term::Start(argv[1], "sh", {"-c", argv[2]});
  if (!proc.ok()) {
    std::fprintf(stderr, "%s\n", proc.error().text().c_str());
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>((*proc)->Pid()));
  std::fflush(stdout);
  char buf[4096];
  for (;;) {
    auto n = (*proc)->Read(buf, sizeof buf);
    if (!n.ok() || *n == 0) break;
  }
  return int((*proc)->Wait());
}
