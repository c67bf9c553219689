// Files and values fixed when the program is built (generated into each program; see cmake/embed.cmake).
#pragma once

#include <string_view>

namespace kiln::embedded {

std::string_view launcherJSON();  // the game's manifest
std::string_view catalogJSON();   // the all-games catalog
std::string_view version();       // "v0.1.0" in the shipped build
std::string_view commit();        // 40-hex commit of the source tree the program was built from
std::string_view all();           // "true" makes all-games mode the default

std::string_view fontRegular();
std::string_view fontBold();
std::string_view fontMono();

}  // namespace kiln::embedded
