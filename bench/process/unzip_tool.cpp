// kiln_bench_unzip [--threads N] ZIP DEST: the program's own unpacking as a process of its own, to race
// other unzippers; --threads sets the number of extracting threads (default: the program's own choice).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fetch/unzip.h"

int main(int argc, char** argv) {
  kiln::fetch::UnzipOptions o;
  if (argc == 5 && std::strcmp(argv[1], "--threads") == 0) {
    o.threads = unsigned(std::atoi(argv[2]));
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [--threads N] ZIP DEST\n", argv[0]);
    return 2;
  }
  if (kiln::Error err = kiln::fetch::unzip(argv[1], argv[2], o)) {
    std::fprintf(stderr, "%s\n", err.text().c_str());
    return 1;
  }
  return 0;
}
