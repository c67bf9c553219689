#include "term/cmdline.h"

#include <gtest/gtest.h>

namespace kiln::term {
namespace {

TEST(WindowsCommandLine, QuotesArgumentsTheWayTheChildParsesThem) {
  struct Case {
    std::string arg, quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\"b", "a\\\"b"},
      {"back\\slash", "back\\slash"},  // backslashes alone stay as they are
      {"a\\\"b", "a\\\\\\\"b"},        // a run before a quote doubles, and the quote is escaped
      {"dir with space\\", "\"dir with space\\\\\""},  // a run before the closing quote doubles
      {"C:\\x\\\\", "C:\\x\\\\"},                      // no quotes at all: unchanged
      {"\\\\server\\share\\a b", "\"\\\\server\\share\\a b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoteArgument(c.arg), c.quoted) << c.arg;
}

TEST(WindowsCommandLine, ProgramPathIsQuotedOnlyWhenItMustBe) {
  EXPECT_EQ(windowsCommandLine({"C:\\Windows\\system32\\cmd.exe", "/c", "start", "", "Zorbo Rodi.cmd"}),
            "C:\\Windows\\system32\\cmd.exe /c start \"\" \"Zorbo Rodi.cmd\"");
  EXPECT_EQ(windowsCommandLine({"C:\\Program Files\\x.exe", "a"}), "\"C:\\Program Files\\x.exe\" a");
  EXPECT_EQ(windowsCommandLine({""}), "\"\"");
  EXPECT_EQ(windowsCommandLine({"\"odd\".exe"}), "\"odd.exe\"");      // inner quotes are dropped
  EXPECT_EQ(windowsCommandLine({"a\"b.exe", "x"}), "a\"b.exe x");     // a quote not in front: unchanged
  EXPECT_EQ(windowsCommandLine({"ctl\x01.exe"}), "\"ctl\x01.exe\"");  // control characters force quotes
  EXPECT_EQ(windowsCommandLine({}), "");
}

}  // namespace
}  // namespace kiln::term
