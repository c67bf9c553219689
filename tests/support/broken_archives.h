// Archives that are broken or lie about their entries, one table for both levels: unzip on its own
// (src/fetch) and a build run that downloads them (tests/hostile_test.cpp). Every one is refused.
#pragma once

#include <string>
#include <vector>

#include "support/rawzip.h"
#include "support/zipbuilder.h"

namespace kiln::testing {

struct BrokenArchive {
  std::string what;
  std::string zip;
  // The error: the archive as a whole cannot be opened ("open <file>: " and this, from unzip), or one
  // entry fails (this, the whole text).
  std::string cause;
  bool wholeArchive;
};

// Each archive holds `setup` as top/setup.sh, so that a build run would have a setup to start.
inline std::vector<BrokenArchive> brokenArchives(const std::string& setup) {
  std::string good = ZipBuilder().stored().file("top/setup.sh", setup, 0755).file("top/data", "abcdefgh").bytes();
  std::string spoiled = good;
  spoiled[spoiled.find("abcdefgh")] = 'X';
  std::string deflated =
      ZipBuilder().file("top/setup.sh", setup, 0755).file("top/a", std::string(1000, 'a')).bytes();
  RawEntry script = rawFile("top/setup.sh", setup, 0100755);
  return {
      {"a CRC mismatch", spoiled, "read top/data: CRC error", false},
      {"a truncated archive", good.substr(0, good.size() / 2), "Not a zip archive", true},
      {"a compressed archive cut short", deflated.substr(0, deflated.size() / 2), "Not a zip archive", true},
      {"an empty body", "", "Not a zip archive", true},
      {"a sentence that is no archive", "this is not an archive", "Not a zip archive", true},
      {"bytes that are no archive", std::string(5000, 'z'), "Not a zip archive", true},
      {"a size that claims more than the archive holds",
       rawZip({script, rawLyingSize("top/big", "small", 1u << 30)}),
       "read top/big: Premature end of file", false},
      {"a size that claims less than the data",
       rawZip({rawLyingSize("top/short", "0123456789", 4), script}),
       "read top/short: CRC error", false},
  };
}

}  // namespace kiln::testing
