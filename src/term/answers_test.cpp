/*
 * Tests the scanner and the replies together, then the offsets and the cursor position separately.
 * answersTo() plays the caller's part: it cuts the output into pieces, feeds them to one scanner
 * and joins the answers in the order found. Its default cursor {3, 7} is where the expected
 * "[3;7R" comes from.
 */
#include "term/answers.h"

#include <gtest/gtest.h>


namespace kiln::term {
namespace {

const std::string ESC = "\x1b";
// A string of its own, because "\x07c" in one literal would be read as a single longer hex escape.
const std::string BEL = "\x07";
// 10 and 12 are single hex digits, so the expected 0a0a/0c0c also checks the zero padding.
const Rgb text{0x8f, 0x96, 0xa3}, background{10, 12, 17};

// The answers to everything asked in output, fed in chunks of the given size.
std::string answersTo(const std::string& output, size_t chunk, Cursor cursor = {3, 7}) {
  // One scanner serves all pieces, so a sequence cut between two of them must survive in its
  // state.
  QueryScanner scanner;
  std::string out;
  for (size_t at = 0; at < output.size(); at += chunk) {
    std::string piece = output.substr(at, chunk);
    for (const Asked& asked : scanner.feed(piece)) {
      // The offset counts within the current piece, not within the whole output.
      EXPECT_LE(asked.end, piece.size());
      out += answer(asked, cursor, text, background);
    }
  }
  return out;
}

TEST(Answers, AnswerEachQueryWhereverTheReadsSplitIt) {
  struct Case {
    std::string output, answers;
  } cases[] = {
      {"50%" + ESC + "[6n", ESC + "[3;7R"},
      {ESC + "[5n", ESC + "[0n"},
      {ESC + "[c" + ESC + "[0c", ESC + "[?62;22c" + ESC + "[?62;22c"},
      {ESC + "[>c" + ESC + "[>0c", ESC + "[>1;10;0c" + ESC + "[>1;10;0c"},
      {ESC + "]10;?" + BEL, ESC + "]10;rgb:8f8f/9696/a3a3" + BEL},
      {ESC + "]11;?" + ESC + "\\", ESC + "]11;rgb:0a0a/0c0c/1111" + ESC + "\\"},
      {"a" + ESC + "[6n" + "b" + ESC + "]11;?" + BEL + "c" + ESC + "[c", ESC + "[3;7R" + ESC + "]11;rgb:0a0a/0c0c/1111" + BEL + ESC + "[?62;22c"},
      // not queries: other sequences, the same bytes inside a control string, cut or changed ones
      {ESC + "[6m" + ESC + "[16n" + ESC + "[?6n" + ESC + "[1c" + ESC + "[=c" + ESC + "]10;red" + BEL, ""},
      {ESC + "]0;title " + ESC + "[6n" + BEL + ESC + "_G" + ESC + "[c" + ESC + "\\" + ESC + "Pq" + ESC + "]11;?" + ESC + "\\", ""},
      {ESC + "]0;" + ESC + "x" + ESC + "[6n" + BEL, ""},
      {ESC + "[6" + ESC + "[c", ESC + "[?62;22c"},
      {"[6n ]11;?" + BEL, ""},
      {ESC + "]11;" + std::string(100, '?') + BEL + ESC + "[" + std::string(100, '1') + "c", ""},
  };
  for (const Case& c : cases) {
    // Sizes from one byte to the whole output put a boundary at every position, and the answers
    // must not change.
    for (size_t chunk = 1; chunk <= c.output.size(); chunk++) {
      EXPECT_EQ(answersTo(c.output, chunk), c.answers) << ::testing::PrintToString(c.output) << " in chunks of " << chunk;
    }
  }
}

TEST(Answers, AQueryIsFoundInTheChunkWhereItEndsAtItsEnd) {
  QueryScanner scanner;
  EXPECT_TRUE(scanner.feed("text " + ESC + "[").empty());
  // "6n" completes the query begun in the chunk before, so its end is 2. "more" brings the offset
  // to 6, the six bytes of ESC "]11;?" to 12, and BEL to 13.
  std::vector<Asked> found = scanner.feed("6nmore" + ESC + "]11;?" + BEL);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].query, Query::cursorPosition);
  EXPECT_EQ(found[0].end, 2u);
  EXPECT_EQ(found[1].query, Query::background);
  EXPECT_EQ(found[1].end, 13u);
  EXPECT_TRUE(found[1].bel);
}

TEST(Answers, TheCursorFollowsTheConsolesLastLine) {
  struct Case {
    size_t lines;
    std::string last;
    int row, column;
  } cases[] = {
      {1, "", 1, 1},
      {0, "", 1, 1},
      {3, "Progress: ", 3, 11},
      {3, "caf\xc3\xa9 \xe2\x80\xa6", 3, 7},  // characters, not bytes
      {80, std::string(400, 'x'), 50, 250},
  };
  // The rows cover an empty console, multi-byte characters and both upper limits.
  for (const Case& c : cases) {
    Cursor at = cursorAfter(c.lines, c.last);
    EXPECT_EQ(at.row, c.row) << c.last;
    EXPECT_EQ(at.column, c.column) << c.last;
  }
}

}  // namespace
}  // namespace kiln::term
