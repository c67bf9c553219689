// Names the desktop integration makes.
#pragma once

#include <string>
#include <string_view>

namespace kiln::app {

// Text as a file-name part: lower-case ASCII letters and digits, every run of other characters one "-",
// none at either end ("Iron Tide (kiln)" gives "iron-tide-kiln").
std::string slug(std::string_view text);

}  // namespace kiln::app
