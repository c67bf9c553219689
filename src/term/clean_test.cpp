#include <gtest/gtest.h>

#include <random>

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
      {"x" + ESC + "[2" + ESC + "[C" + "qy", "xy"},  // as ESC "[2 q"
      // row starts
      {ESC + "[12;1Hnext", "\nnext"},
      {ESC + "[12;5H", ""},
      {ESC + "[H", ""},
      {ESC + "[;1H", ""},
      // other sequences
      {ESC + "[?25l" + ESC + "[2J" + ESC + "[m" + ESC + "[38;5;12mtext", "text"},
      {"a" + ESC + "]0;title" + BEL + "b", "ab"},
      {"a" + ESC + "]0;two\nlines" + BEL + "b", "ab"},
      // an operating-system command ends at its first BEL or ESC "\" (the string terminator)
      {ESC + "]0;title" + ESC + "\\rest", "rest"},
      {"a" + ESC + "]0;title" + ESC + "\\rest" + BEL + "b", "arest" + BEL + "b"},
      {ESC + "]8;;http://x/" + ESC + "\\link" + ESC + "]8;;" + ESC + "\\ text", "link text"},
      {"a" + ESC + "]0;t" + ESC + "[5Ci" + BEL + "b", "ab"},
      {"a" + ESC + "]0;t" + ESC + "x" + ESC + "\\b", "ab"},
      {"a" + ESC + "]0;t" + ESC + BEL + "b", "ab"},
      {"a" + ESC + "\\b", "ab"},
      {ESC + "=" + ESC + ">x", "x"},
      // every other class: control strings, sequences with private parameters or intermediates,
      // charset designations, DEC private escapes
      {"a" + ESC + "Pq#0;2;0;0;0#0~~@@vv-" + ESC + "\\b", "ab"},            // sixel image (DCS)
      {"a" + ESC + "P$q\"p" + ESC + "\\b", "ab"},                           // DECRQSS (DCS)
      {"a" + ESC + "_Gf=100,a=T;iVBORw0KGgo=" + ESC + "\\b", "ab"},          // kitty graphics (APC)
      {"a" + ESC + "Xstart of string" + ESC + "\\b", "ab"},                  // SOS
      {"a" + ESC + "^privacy message" + BEL + "b", "ab"},                     // PM
      {"a" + ESC + "]11;?" + ESC + "\\b", "ab"},                             // OSC colour query
      {ESC + "(B" + ESC + ")0" + ESC + "*A" + ESC + "%G" + ESC + "#8x", "x"},  // charsets, DECALN
      {ESC + "7saved" + ESC + "8", "saved"},                                  // DEC save, restore
      {ESC + "[!p" + ESC + "[2 q" + ESC + "[>4;1m" + ESC + "[>4m" + ESC + "[?1049h" + ESC + "[<u" + "x", "x"},
      {ESC + "[6n" + ESC + "[c" + ESC + "[>c" + ESC + "[5n" + ESC + "[2~x", "x"},  // queries, a key
      {ESC + "c" + ESC + "Mup" + ESC + "D", "up"},                            // reset, index
      {ESC + "[!" + ESC + "(" + ESC + "[1x", ESC + "[!" + ESC + "("},  // unfinished ones before an ESC stay
      {"a" + ESC + "P" + "unended", "a" + ESC + "Punended"},
      // carriage returns
      {"line\r\n", "line\n"},
      {"50%\r60%", "50%\r60%"},
      {"a\r" + ESC + "[3;1Hb", "a\nb"},
      // a run of CRs before LF is that LF ("stty sane" output ends its lines with CR CR LF)
      {"a\r\r\nb\r\r\r\n", "a\nb\n"},
      {"a\r\r" + ESC + "[m\nb", "a\nb"},
      {"a\r\rb", "a\r\rb"},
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

// Every cut of the table above splits its text in two; here text made of the bytes that matter is cut
// into several chunks anywhere, and the carry must give what one Clean of the whole text gives.
TEST(CleanCarry, AgreesWithCleanOnRandomChunks) {
  const std::string alphabet = ESC + ESC + ESC + ESC + "[[[]]]0001;;?>CCHm=\\\\" + BEL + "\r\r\r\nab(! P_qq";
  std::mt19937 rng(20240518);
  for (int round = 0; round < 20000; round++) {
    std::string s;
    size_t len = rng() % 40;
    for (size_t i = 0; i < len; i++) s += alphabet[rng() % alphabet.size()];
    CleanCarry carry;
    std::string got;
    for (size_t at = 0; at < s.size();) {
      size_t n = 1 + rng() % 8;
      got += carry.feed(s.substr(at, n));
      at += n;
    }
    got += carry.flush();
    ASSERT_EQ(got, Clean(s)) << testing::PrintToString(s);
  }
}

TEST(CleanCarry, LetsTextAfterAClosedSequenceThroughAtOnce) {
  // A hyperlink closed by ESC "\" holds nothing back, so a quiet step's last line reaches the console
  // now, and a later title change (closed by BEL) removes only itself.
  CleanCarry carry;
  EXPECT_EQ(carry.feed(ESC + "]8;;http://x/" + ESC + "\\link" + ESC + "]8;;" + ESC + "\\\nSetup stopped: disk full\n"),
            "link\nSetup stopped: disk full\n");
  EXPECT_EQ(carry.feed("more" + ESC + "]0;title"), "more");
  EXPECT_EQ(carry.feed(BEL + "end\r"), "end");
  EXPECT_EQ(carry.feed("\r"), "");
  EXPECT_EQ(carry.feed("\n"), "\n");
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
  std::string params = ESC + "[" + std::string(5000, '1');
  EXPECT_EQ(carry.feed(params), params);
  EXPECT_EQ(carry.flush(), "");
}

// Images arrive as control strings of megabytes, in chunks of any size (kitty graphics split theirs in
// pieces of 4096 bytes, each an APC of its own): none of their bytes reaches the console, the text
// around them does, and a string left open at the end of the output is dropped.
TEST(CleanCarry, DropsGraphicsPayloadsOfAnySize) {
  std::string sixel = ESC + "Pq";
  for (int i = 0; i < 2000; i++) sixel += "#1~~@@vv@@~~$-";
  sixel += ESC + "\\";
  std::string kitty;
  for (int i = 0; i < 8; i++) kitty += ESC + "_Gm=1;" + std::string(4096, 'A') + ESC + "\\";
  std::string output = "before\n" + sixel + "between\n" + kitty + "after\n";
  for (size_t chunk : {size_t(1), size_t(7), size_t(4095), size_t(4096), size_t(65536)}) {
    CleanCarry carry;
    std::string got;
    for (size_t at = 0; at < output.size(); at += chunk) got += carry.feed(output.substr(at, chunk));
    got += carry.flush();
    EXPECT_EQ(got, "before\nbetween\nafter\n") << "chunks of " << chunk;
  }
  CleanCarry open;
  std::string got = open.feed("text " + ESC + "]0;" + std::string(5000, 't'));
  got += open.feed(std::string(5000, 't') + ESC);
  got += open.feed("x still the title");
  EXPECT_EQ(got + open.flush(), "text ");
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
