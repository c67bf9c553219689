// What the all-games picker knows of the catalog.
#pragma once

#include <string>
#include <vector>

#include "manifest/manifest.h"

namespace kiln::app {

// The distinct platforms of the entries, most games first, ties in order of first appearance.
std::vector<std::string> platforms(const std::vector<manifest::Entry>& entries);
// Whether repo's state file records a finished build.
bool built(const std::string& repo);

}  // namespace kiln::app
