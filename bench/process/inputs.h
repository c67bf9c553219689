// The inputs of the whole-process comparisons, generated on the spot from a fixed seed: a source archive
// shaped like a code host's zip of a real project, and the output of a setup run under a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace kiln::bench {

struct ArchiveShape {
  int textFiles = 19546;    // source-like text, 200 B to 60 KB each
  int binaryFiles = 450;    // incompressible data, 20 KB to 1.2 MB each
  int largeFiles = 4;       // incompressible data of 4 to 8 MB each
  int filesPerFolder = 30;  // folders nest up to four deep
  int textMin = 200, textMax = 60000;  // the sizes of the text files, log-uniform between
};

struct ArchiveFacts {
  int64_t archiveBytes = 0;
  int64_t unpackedBytes = 0;
  int files = 0;
  int folders = 0;
};

// Writes the zip to path: one top folder "project-main/", folder entries, Unix modes (one file in ten
// executable), every file deflated.
ArchiveFacts makeSourceArchive(const std::string& path, const ArchiveShape& shape);

// Writes about `bytes` of what a build prints under a terminal: step lines, compiler lines in colour,
// progress counters redrawn with CR and erase-line, cursor moves to row starts and forward, title
// changes, warnings. Gives the size written.
int64_t makeSetupOutput(const std::string& path, int64_t bytes);

}  // namespace kiln::bench
