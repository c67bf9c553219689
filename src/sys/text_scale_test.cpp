/*
 * Checks textScaleWithin at its limits, between and beyond them, and with NaN and infinity, which
 * both give 1.
 */
#include "sys/text_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kiln::sys {
namespace {

TEST(TextScale, ReadValuesAreKeptWithinWindowsOwnRange) {
  struct {
    double read, used;
  } cases[] = {{1, 1},   {1.5, 1.5}, {2.25, 2.25}, {3, 2.25}, {0.8, 1}, {0, 1}, {-2, 1},
               {std::numeric_limits<double>::quiet_NaN(), 1}, {std::numeric_limits<double>::infinity(), 1}};
  // Prints the value read, to tell which row failed.
  for (auto c : cases) EXPECT_DOUBLE_EQ(textScaleWithin(c.read), c.used) << c.read;
}

}  // namespace
}  // namespace kiln::sys
