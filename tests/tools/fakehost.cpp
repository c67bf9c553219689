// A loopback code host for the window tests: serves one repository's release list and the manifest of one
// of its tags, prints its base URL on the first line, and on SIGTERM or SIGINT prints every request it
// got, one a line, and ends. It also ends by itself after five minutes.
//
//   kiln_fakehost OWNER/NAME RELEASES.json TAG MANIFEST.json
#include <signal.h>

#include <cstdio>
#include <ctime>

#include "support/codehost.h"
#include "support/files.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s OWNER/NAME RELEASES.json TAG MANIFEST.json\n", argv[0]);
    return 2;
  }
  // Blocked before the server's threads start, so that only sigtimedwait below sees them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  kiln::testing::CodeHost host;
  host.releases(argv[1], kiln::testing::readFile(argv[2]));
  host.manifest(argv[1], argv[3], kiln::testing::readFile(argv[4]));
  std::printf("%s\n", host.base().c_str());
  std::fflush(stdout);

  timespec limit{300, 0};
  sigtimedwait(&stop, nullptr, &limit);
  for (const std::string& r : host.requests()) std::printf("%s\n", r.c_str());
  std::fflush(stdout);
  return 0;
}
