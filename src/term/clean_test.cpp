#include <gtest/gtest.h>

#include "term/term.h"

namespace kiln::term {
namespace {

const std::string ESC = "\x1b";
const std::string BEL = "\x07";

struct Case {
  std::string in, out;
};

const std::vector<Case>& cleanCases() {
  static const std::vector<Case> cases = {
      // cursor forward
      {"ab" + ESC + "[5Ccd", "ab     cd"},
      {ESC + "[C", " "},
      {"a" + ESC + "[0Cb", "ab"},
      {ESC + "[007C", std::string(7, ' ')},
      {ESC + "[250C", std::string(250, ' ')},
      {ESC + "[251C", std::string(250, ' ')},
      {ESC + "[9223372036854775807C", std::string(250, ' ')},
      {ESC + "[9223372036854775808C", " "},
      {ESC + "[?5C", ""},
      // a vanished zero-count move joins the pieces around it into one sequence
      {"x" + ESC + "[0" + ESC + "[0Ccd", "xd"},
      {"x" + ESC + "[1" + ESC + "[0C" + ESC + "[00Cmy", "xy"},
      {"x" + ESC + ESC + "[0C=y", "xy"},
      {"x" + ESC + "[" + ESC + "[0" + ESC + "[0C;1Hy", "x" + ESC + "[\ny"},
      {"x" + ESC + "[1" + ESC + "[2C" + "my", "x" + ESC + "[1  my"},
      // row starts
      {ESC + "[12;1Hnext", "\nnext"},
      {ESC + "[12;5H", ""},
      {ESC + "[H", ""},
      {ESC + "[;1H", ""},
      // other sequences
      {ESC + "[?25l" + ESC + "[2J" + ESC + "[m" + ESC + "[38;5;12mtext", "text"},
      {"a" + ESC + "]0;title" + BEL + "b", "ab"},
      {"a" + ESC + "]0;two\nlines" + BEL + "b", "ab"},
      {ESC + "]0;title" + ESC + "\\rest", ESC + "]0;title" + ESC + "\\rest"},
      {"a" + ESC + "]0;title" + ESC + "\\rest" + BEL + "b", "ab"},
      {ESC + "=" + ESC + ">x", "x"},
      {ESC + "(B" + ESC + "7" + ESC + "[>4m", ESC + "(B" + ESC + "7" + ESC + "[>4m"},
      // carriage returns
      {"line\r\n", "line\n"},
      {"50%\r60%", "50%\r60%"},
      {"a\r" + ESC + "[3;1Hb", "a\nb"},
      {"a\r\r\nb", "a\r\nb"},
      // plain text, invalid UTF-8 included
      {"plain \xff\xfe text\n", "plain \xff\xfe text\n"},
      {"", ""},
  };
  return cases;
}

TEST(Clean, MakesTerminalOutputPlain) {
  for (const Case& c : cleanCases()) EXPECT_EQ(Clean(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(CleanCarry, GivesTheSameTextWhereverAChunkEnds) {
  for (const Case& c : cleanCases()) {
    for (size_t cut = 0; cut <= c.in.size(); cut++) {
      CleanCarry carry;
      std::string got = carry.feed(c.in.substr(0, cut));
      got += carry.feed(c.in.substr(cut));
      got += carry.flush();
      EXPECT_EQ(got, c.out) << testing::PrintToString(c.in) << " cut at " << cut;
    }
  }
}

TEST(CleanCarry, HoldsBackOnlyWhatMayStillChange) {
  CleanCarry carry;
  EXPECT_EQ(carry.feed("ab" + ESC + "["), "ab");
  EXPECT_EQ(carry.feed("5Ccd\r"), "     cd");
  EXPECT_EQ(carry.feed("\nnext" + ESC), "\nnext");
  EXPECT_EQ(carry.feed("[1mx"), "x");
  EXPECT_EQ(carry.feed("50%\r"), "50%");
  EXPECT_EQ(carry.feed("60%"), "\r60%");
  EXPECT_EQ(carry.feed(ESC + "]0;ti"), "");
  EXPECT_EQ(carry.flush(), ESC + "]0;ti");
  EXPECT_EQ(carry.flush(), "");
}

TEST(CleanCarry, JoinsCrLfThatARemovedSequenceSeparated) {
  CleanCarry carry;
  std::string got = carry.feed("line\r" + ESC + "[m");
  got += carry.feed("\n");
  EXPECT_EQ(got + carry.flush(), "line\n");
}

TEST(CleanCarry, ReleasesAnUnfinishedSequenceThatGrowsTooLong) {
  CleanCarry carry;
  std::string title = ESC + "]0;" + std::string(5000, 't');
  EXPECT_EQ(carry.feed(title), title);
  std::string params = ESC + "[" + std::string(5000, '1');
  EXPECT_EQ(carry.feed(params), params);
  EXPECT_EQ(carry.flush(), "");
}

TEST(CleanCarry, KeepsAUtf8CharacterThatAReadSplitWhole) {
  const std::string text = "caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x94\xa5!";  // 2-, 3- and 4-byte characters
  for (size_t cut = 0; cut <= text.size(); cut++) {
    CleanCarry carry;
    std::string first = carry.feed(text.substr(0, cut));
    std::string second = carry.feed(text.substr(cut));
    EXPECT_EQ(first + second + carry.flush(), text) << "cut at " << cut;
    // Whatever the first chunk gives ends on a character boundary.
    EXPECT_TRUE(first.empty() || (static_cast<unsigned char>(first.back()) & 0xC0) != 0xC0) << cut;
  }
  CleanCarry broken;
  EXPECT_EQ(broken.feed("x\xe2\x80"), "x");
  EXPECT_EQ(broken.flush(), "\xe2\x80");  // an unfinished character at the very end is passed on as it is
}

}  // namespace
}  // namespace kiln::term
