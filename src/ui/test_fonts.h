// For tests: the program's embedded fonts (the kiln_fonts library the ui tests link).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "ui/canvas.h"

// The font files embedded by the build (cmake/embed.cmake), which the program also declares for itself.
namespace kiln::embedded {
std::string_view fontRegular();
std::string_view fontBold();
std::string_view fontMono();
}  // namespace kiln::embedded

namespace kiln::ui::testing {

inline std::shared_ptr<Fonts> loadFonts() {
  auto f = Fonts::load(embedded::fontRegular(), embedded::fontBold(), embedded::fontMono());
  EXPECT_TRUE(f.ok()) << f.error().text();
  return f.ok() ? *f : nullptr;
}

}  // namespace kiln::ui::testing
