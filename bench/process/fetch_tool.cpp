// kiln_bench_fetch REPO REF DEST: the program's download and unpacking of one source, from the code host
// that KILN_WEB_BASE names.
#include <cstdio>

#include "fetch/archive.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s REPO REF DEST\n", argv[0]);
    return 2;
  }
  kiln::fetch::FetchOptions options;
  options.hosts = kiln::fetch::fromEnvironment();
  if (kiln::Error err = kiln::fetch::fetch(argv[1], argv[2], argv[3], options).error()) {
    std::fprintf(stderr, "%s\n", err.text().c_str());
    return 1;
  }
  return 0;
}
