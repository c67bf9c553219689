// Whether a folder holds a game's files.
#pragma once

#include <string>

namespace kiln::manifest {

// What answering a question about a folder cost: existence tests and folder listings.
struct MatchCost {
  int lookups = 0;
  int listings = 0;
};

// One Game.Files entry holds in dir: any of its "|" alternatives does, tried in order until one holds.
// A plain name is one existence test; a pattern (with *, ? or [) is matched, lower-cased, against the
// names of one listing of dir, folders excluded. cost, when given, is added to.
bool hasFile(const std::string& dir, const std::string& entry, MatchCost* cost = nullptr);

}  // namespace kiln::manifest
