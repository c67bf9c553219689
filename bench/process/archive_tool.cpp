// kiln_bench_archive ZIP FILES [TEXT_MAX]: writes the bench's source-like archive with FILES text files
// of 200 B to TEXT_MAX bytes (default 2000: many small files) and no binaries, for the scaling figures.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench/process/inputs.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s ZIP FILES [TEXT_MAX]\n", argv[0]);
    return 2;
  }
  kiln::bench::ArchiveShape shape;
  shape.textFiles = std::atoi(argv[2]);
  shape.binaryFiles = 0;
  shape.largeFiles = 0;
  shape.textMax = argc == 4 ? std::atoi(argv[3]) : 2000;
  try {
    kiln::bench::ArchiveFacts f = kiln::bench::makeSourceArchive(argv[1], shape);
    std::printf("%lld bytes, %d files, %d folders, %lld bytes unpacked\n", (long long)f.archiveBytes, f.files,
                f.folders, (long long)f.unpackedBytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
