// A loopback code host for the window tests and the Windows check: serves source archives, one
// repository's release list and the manifest of one of its tags, prints its base URL on the first line,
// and on SIGTERM or SIGINT prints every request it got, one a line, and ends. It also ends by itself
// after five minutes. A path given with --hang is answered never, as a host that stops sending does (a
// download that keeps a build on the work screen).
//
//   kiln_fakehost [--archive OWNER/NAME REF ARCHIVE.zip]... [--hang PATH]...
//                 [OWNER/NAME RELEASES.json TAG MANIFEST.json]
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "support/codehost.h"
#include "support/files.h"

int main(int argc, char** argv) {
  int first = 1;
  std::vector<std::pair<int, int>> options;  // (index, argument count) of --archive and --hang
  for (;;) {
    if (first + 3 < argc && std::string_view(argv[first]) == "--archive") {
      options.emplace_back(first, 4);
      first += 4;
    } else if (first + 1 < argc && std::string_view(argv[first]) == "--hang") {
      options.emplace_back(first, 2);
      first += 2;
    } else {
      break;
    }
  }
  if (argc - first != 0 && argc - first != 4) {
    std::fprintf(stderr,
                 "usage: %s [--archive OWNER/NAME REF ARCHIVE.zip]... [--hang PATH]... [OWNER/NAME "
                 "RELEASES.json TAG MANIFEST.json]\n",
                 argv[0]);
    return 2;
  }
  // Blocked before the server's threads start, so that only sigtimedwait below sees them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  kiln::testing::CodeHost host;
  for (auto [i, n] : options) {
    if (n == 4) {
      host.archive(argv[i + 1], argv[i + 2], kiln::testing::readFile(argv[i + 3]));
    } else {
      kiln::testing::Fault never;
      never.delayMs = 600000;
      host.fault(host.serve(argv[i + 1], "never sent"), never);
    }
  }
  if (first < argc) {
    host.releases(argv[first], kiln::testing::readFile(argv[first + 1]));
    host.manifest(argv[first], argv[first + 2], kiln::testing::readFile(argv[first + 3]));
  }
  std::printf("%s\n", host.base().c_str());
  std::fflush(stdout);

  timespec limit{300, 0};
  sigtimedwait(&stop, nullptr, &limit);
  for (const std::string& r : host.requests()) std::printf("%s\n", r.c_str());
  std::fflush(stdout);
  return 0;
}
