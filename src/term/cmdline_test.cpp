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
  EXPECT_EQ(*windowsCommandLine({"C:\\Program Files\\x.exe", "a"}), "\"C:\\Program Files\\x.exe\" a");
  EXPECT_EQ(*windowsCommandLine({""}), "\"\"");
  EXPECT_EQ(*windowsCommandLine({"\"odd\".exe"}), "\"odd.exe\"");      // inner quotes are dropped
  EXPECT_EQ(*windowsCommandLine({"a\"b.exe", "x"}), "a\"b.exe x");     // a quote not in front: unchanged
  EXPECT_EQ(*windowsCommandLine({"ctl\x01.exe"}), "\"ctl\x01.exe\"");  // control characters force quotes
  EXPECT_EQ(*windowsCommandLine({}), "");
  // A program that is not cmd reads & | % itself never: nothing is escaped for it.
  EXPECT_EQ(*windowsCommandLine({"x.exe", "R&D", "%PATH%", "a|b"}), "x.exe R&D %PATH% a|b");
}

// What cmd reads itself gets a caret, % cannot start a name, and a batch file's parameter keeps its
// backslashes: each argument arrives as %~1 gives it. A program run by cmd gets CommandLineToArgvW's form
// under the same escapes.
TEST(WindowsCommandLine, ArgumentsForCmdAreEscapedForWhatCmdReads) {
  struct Case {
    std::string arg, forBatch, forProgram;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"", "^\"^\"", "^\"^\""},
      {"C:\\Games\\R&D", "^\"C:\\Games\\R^&D^\"", "C:\\Games\\R^&D"},
      {"AT&T Games", "^\"AT^&T Games^\"", "^\"AT^&T Games^\""},
      {"a|b<c>d^e", "^\"a^|b^<c^>d^^e^\"", "a^|b^<c^>d^^e"},
      {"Program Files (x86)", "^\"Program Files ^(x86^)^\"", "^\"Program Files ^(x86^)^\""},
      {"a,b;c=d", "^\"a,b;c=d^\"", "a,b;c=d"},  // a batch file splits its parameters there
      {"Hey!", "^\"Hey^!^\"", "Hey^!"},
      {"100%", "^\"100%%cd:~,%^\"", "100%%cd:~,%"},
      {"%PATH%", "^\"%%cd:~,%PATH%%cd:~,%^\"", "%%cd:~,%PATH%%cd:~,%"},
      {"C:\\My Games\\", "^\"C:\\My Games\\^\"",
       "^\"C:\\My Games\\\\^\""},  // a batch file keeps one backslash
      {"D:\\", "D:\\", "D:\\"},
      {"Z\xc3\xb6rbo", "Z\xc3\xb6rbo", "Z\xc3\xb6rbo"},
      {"a\"b", "", "a\\^\"b"},  // a batch file cannot be given a double quote
  };
  for (const Case& c : cases) {
    Result<std::string> batch = argumentForCmd(c.arg, false);
    if (c.forBatch.empty()) {
      EXPECT_EQ(batch.error().text(), "it holds a double quote, which a batch file cannot be given") << c.arg;
    } else {
      EXPECT_EQ(*batch, c.forBatch) << c.arg;
    }
    EXPECT_EQ(*argumentForCmd(c.arg, true), c.forProgram) << c.arg;
  }
  for (const char* broken : {"a\nb", "a\rb", "a\r\nb"}) {
    for (bool forProgram : {false, true}) {
      EXPECT_EQ(argumentForCmd(broken, forProgram).error().text(),
                "it holds a line break, where cmd ends the command");
    }
  }
  EXPECT_EQ(argumentForCmd(std::string("a\0b", 3), true).error().text(),
            "it holds a line break, where cmd ends the command");
}

TEST(WindowsCommandLine, CmdGetsItsCommandInOneMorePairOfQuotes) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  } cases[] = {
      {{"cmd", "/c", "setup.cmd", "C:\\Games\\R&D"},
       "cmd /e:on /v:off /c \"setup.cmd ^\"C:\\Games\\R^&D^\"\""},
      {{"C:\\Windows\\system32\\cmd.exe", "/c", "start", "", "Zorbo Rodi.cmd"},
       "C:\\Windows\\system32\\cmd.exe /e:on /v:off /c \"start ^\"^\" ^\"Zorbo Rodi.cmd^\"\""},
      // The command's own switches come after the two that the escapes need, and replace them.
      {{"CMD.EXE", "/d", "/V:ON", "/C", "x.cmd", "a"}, "CMD.EXE /e:on /d /V:ON /C \"x.cmd a\""},
      {{"cmd", "/E:ON", "/k", "x.bat"}, "cmd /v:off /E:ON /k \"x.bat\""},
      // A program run by cmd splits its own line: CommandLineToArgvW's form, escaped.
      {{"cmd", "/c", "C:\\Tools\\make.exe", "dir with space\\", "a\"b"},
       "cmd /e:on /v:off /c \"C:\\Tools\\make.exe ^\"dir with space\\\\^\" a\\^\"b\""},
      {{"cmd", "/c", "C:\\My Tools\\setup.cmd"}, "cmd /e:on /v:off /c \"^\"C:\\My Tools\\setup.cmd^\"\""},
      {{"cmd", "/c"}, "cmd /e:on /v:off /c \"\""},
      {{"cmd"}, "cmd"},
      {{"cmd", "R&D"}, "cmd R&D"},  // no /c: no command for cmd to read
      {{"notcmd.exe", "/c", "a&b"}, "notcmd.exe /c a&b"},
  };
  for (const Case& c : cases) EXPECT_EQ(*windowsCommandLine(c.argv), c.line) << c.line;

  EXPECT_EQ(windowsCommandLine({"cmd", "/c", "setup.cmd", "two\nlines"}).error().text(),
            "cmd cannot be given \"two\nlines\": it holds a line break, where cmd ends the command");
  EXPECT_EQ(
      windowsCommandLine({"cmd", "/c", "setup.cmd", "say \"hi\""}).error().text(),
      "cmd cannot be given \"say \"hi\"\": it holds a double quote, which a batch file cannot be given");
  EXPECT_TRUE(windowsCommandLine({"x.exe", "two\nlines", "say \"hi\""}).ok());
}

TEST(WindowsCommandLine, BatchFilesByTheirExtension) {
  for (const char* yes : {"setup.cmd", "C:\\a\\Setup.CMD", "x.bat", "x.Bat"})
    EXPECT_TRUE(isBatchFile(yes)) << yes;
  for (const char* no : {"setup.exe", "cmd", "x.cmd.txt", ".cm", "bat"}) EXPECT_FALSE(isBatchFile(no)) << no;
}

}  // namespace
}  // namespace kiln::term
