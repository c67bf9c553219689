#include "sys/strings.h"

#include <gtest/gtest.h>

namespace kiln {
namespace {

// The texts as FormatMessage gives them, on Windows and under Wine: a reason built around one ends in
// one full stop, never "Invalid name..".
TEST(Strings, SystemTextLosesItsOwnFullStopAndLineBreak) {
  const struct {
    const char* raw;
    const char* cause;
  } cases[] = {
      {"Invalid name.\r\n", "Invalid name"},
      {"The system cannot find the file specified. ", "The system cannot find the file specified"},
      {"There is not enough space on the disk.\r\n", "There is not enough space on the disk"},
      {"Access denied", "Access denied"},
      {"Acc\xc3\xa8s refus\xc3\xa9. \r\n", "Acc\xc3\xa8s refus\xc3\xa9"},
      {"version 1.2 of the file", "version 1.2 of the file"},
      {".\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trimSystemText(c.raw), c.cause) << c.raw;
}

}  // namespace
}  // namespace kiln
