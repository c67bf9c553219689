// kiln_bench_unzip ZIP DEST: the program's own unpacking as a process of its own, to race other unzippers.
#include <cstdio>

#include "fetch/archive.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ZIP DEST\n", argv[0]);
    return 2;
  }
  if (kiln::Error err = kiln::fetch::unzip(argv[1], argv[2])) {
    std::fprintf(stderr, "%s\n", err.text().c_str());
    return 1;
  }
  return 0;
}
