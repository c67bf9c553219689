/*
 * Checks the console model from outside: text goes in through out, whole or in chunks, and the
 * public lines and step fields are compared afterwards. Tables cover step recognition, control
 * characters and the repair of invalid UTF-8; separate tests cover the bounds on line count and
 * line length, and reset. The two free text functions are checked at the end, without a Console.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiln::console {
namespace {

using Lines = std::vector<std::string>;

Lines linesOf(const Console& c) {
  // The line in progress is included, so text that ends in LF gives a last empty string.
  return Lines(c.lines.begin(), c.lines.end());
}

struct StepCase {
  const char* name;
  std::vector<std::string> chunks;
  int64_t step, steps;
  std::string stepText;
};

TEST(Console, StepLines) {
  // A step is read only when LF ends its line, from what the line holds then: the CR in "\r\n" has
  // already emptied it. Trimming comes before matching, so "[3/12]   " becomes "[3/12]" and leaves
  // no text for the pattern. RE2's \s does not include the vertical tab, which therefore stays in
  // the step text.
  const std::vector<StepCase> cases = {
      {"surrounding spaces trimmed", {"  [3/12]   Compiling shaders  \n"}, 3, 12, "Compiling shaders"},
      {"no line feed yet", {"[3/12] Compiling"}, 0, 0, "start"},
      {"line feed in a later chunk", {"[3/1", "2] Compiling", "\n"}, 3, 12, "Compiling"},
      {"CR before the LF empties the line", {"[2/11] Linking\r\n"}, 0, 0, "start"},
      {"redrawn with CR", {"[1/11] Lin\r[2/11] Linking\n"}, 2, 11, "Linking"},
      {"bracket alone", {"[3/12]\n"}, 0, 0, "start"},
      {"bracket and spaces only", {"[3/12]   \n"}, 0, 0, "start"},
      {"text right after the bracket", {"[3/12]x\n"}, 3, 12, "x"},
      {"tabs after the bracket", {"[1/2]\t \tTabbed\n"}, 1, 2, "Tabbed"},
      {"vertical tab is no \\s", {"[1/2] \v x\n"}, 1, 2, "\v x"},
      {"text before the bracket", {"step [3/12] x\n"}, 0, 0, "start"},
      {"no digits", {"[a/12] x\n"}, 0, 0, "start"},
      {"step beyond steps", {"[14/12] extra\n"}, 14, 12, "extra"},
      {"later smaller step wins", {"[9/12] nine\n[2/5] two\n"}, 2, 5, "two"},
      {"non-step line keeps the step", {"[1/2] one\nplain\n"}, 1, 2, "one"},
      {"unicode spaces trimmed", {"\xE3\x80\x80[1/2] wide\xC2\xA0\n"}, 1, 2, "wide"},
      {"numbers beyond int64 saturate",
       {"[99999999999999999999/9223372036854775807] big\n"},
       INT64_MAX,
       INT64_MAX,
       "big"},
  };
  for (const auto& tc : cases) {
    Console c;
    // Cases that expect "start" with 0 of 0 show that no line was taken for a step.
    c.reset("start");
    for (const auto& chunk : tc.chunks) c.out(chunk);
    EXPECT_EQ(c.step, tc.step) << tc.name;
    EXPECT_EQ(c.steps, tc.steps) << tc.name;
    EXPECT_EQ(c.stepText, tc.stepText) << tc.name;
  }
}

struct LineCase {
  const char* name;
  std::string text;
  Lines lines;
};

TEST(Console, Lines) {
  // Invalid bytes are replaced one by one, so the three bytes of a surrogate give three U+FFFD. BS
  // on an empty line does nothing: "ab\bc\b\b\bx" goes ab, a, ac, a, empty, still empty, x. In the
  // echo case the first BS removes both bytes of the ë.
  const std::vector<LineCase> cases = {
      {"stored line keeps its spaces",
       "  [3/12]   Compiling shaders  \n",
       {"  [3/12]   Compiling shaders  ", ""}},
      {"CR empties the current line", "abc\rde\n", {"de", ""}},
      {"CR at the end", "progress 10%\r", {""}},
      {"TAB is four spaces", "a\tb", {"a    b"}},
      {"BS steps back over a character", "ab\bc\b\b\bx", {"x"}},
      {"an erased key's echo", "Name? Zo\xC3\xAB\b \b\b \be", {"Name? Ze"}},
      {"every LF starts a line", "abc\n\n\n", {"abc", "", "", ""}},
      {"valid UTF-8 kept", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x94\xA5", {"gr\xC3\xBC\xC3\x9F \xF0\x9F\x94\xA5"}},
      {"stray continuation byte", "a\x80z", {"a\xEF\xBF\xBDz"}},
      {"truncated sequence", "a\xE2\x82", {"a\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {"overlong form", "\xC0\xAF", {"\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {"surrogate", "\xED\xA0\x80", {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {"invalid byte before a line feed", "\xFF\n", {"\xEF\xBF\xBD", ""}},
  };
  for (const auto& tc : cases) {
    Console c;
    c.out(tc.text);
    EXPECT_EQ(linesOf(c), tc.lines) << tc.name;
  }
}

TEST(Console, AppendsToTheCurrentLineAcrossCalls) {
  Console c;
  c.out("ab");
  c.out("c\nd");
  EXPECT_EQ(linesOf(c), (Lines{"abc", "d"}));
}

TEST(Console, EmptyTextChangesNothing) {
  Console c;
  c.reset("start");
  // Leaves both a step and a half-written line behind, so a change to either would show.
  c.out("[1/2] one\nhalf");
  Console before = c;
  c.out("");
  EXPECT_EQ(linesOf(c), linesOf(before));
  EXPECT_EQ(c.step, 1);
  EXPECT_EQ(c.stepText, "one");
}

TEST(Console, KeepsTheNewestLines) {
  Console c;
  std::string text;
  // Each LF opens the next line, so 4999 of them reach maxLines exactly without dropping one.
  for (int i = 1; i <= 4999; i++) text += "line " + std::to_string(i) + "\n";
  c.out(text);
  ASSERT_EQ(c.lines.size(), 5000u);  // 4999 complete lines and the current one
  EXPECT_EQ(c.lines.front(), "line 1");

  c.out("line 5000\n");  // the 5001st line starts: the oldest goes
  ASSERT_EQ(c.lines.size(), 5000u);
  EXPECT_EQ(c.lines.front(), "line 2");
  EXPECT_EQ(c.lines[4998], "line 5000");
  EXPECT_EQ(c.lines.back(), "");

  c.out("tail");
  EXPECT_EQ(c.lines.size(), 5000u);
  EXPECT_EQ(c.lines.back(), "tail");
}

TEST(Console, OneLongTextIsTrimmedOnce) {
  Console c;
  std::string text;
  for (int i = 1; i <= 12000; i++) text += std::to_string(i) + "\n";
  c.out(text + "[7/8] last\n");
  ASSERT_EQ(c.lines.size(), 5000u);
  // 12002 lines less the 5000 kept drops the first 7002.
  EXPECT_EQ(c.lines.front(), "7003");  // 12000 numbers, the step line, the current line
  EXPECT_EQ(c.step, 7);
}

// A line of a megabyte (a minified file, a dumped buffer) keeps its start and its end for the screen, in
// whole characters, the same however the reads cut it.
TEST(Console, ALongLineKeepsItsStartAndEnd) {
  std::string line = "start:";
  while (line.size() < (1u << 20)) line += "\u00e9t\u00e9 ";
  line += ":end";
  std::string first;
  // "start:" and each repeated group are 6 bytes long and these sizes are multiples of 6, so no é
  // is split between calls; out checks each call's text by itself and would turn the halves into
  // U+FFFD. The first size passes the whole line in one call.
  for (size_t chunk : {line.size(), size_t(4098), size_t(996), size_t(6)}) {  // whole characters each
    Console c;
    for (size_t at = 0; at < line.size(); at += chunk) c.out(std::string_view(line).substr(at, chunk));
    const std::string& kept = c.lines.back();
    // The head keeps 2048 bytes and the mark takes 5, leaving 2043 for the tail. That tail would
    // begin inside an é, so one more byte goes and 4095 remain.
    EXPECT_LE(kept.size(), Console::maxLineBytes) << chunk;
    EXPECT_EQ(kept.rfind("start:", 0), 0u) << chunk;
    EXPECT_EQ(kept.substr(kept.size() - 4), ":end") << chunk;
    EXPECT_NE(kept.find(" \u2026 "), std::string::npos) << chunk;
    for (size_t i = 0; i < kept.size(); i++) {  // every é whole
      auto b = [&](size_t k) { return k < kept.size() ? static_cast<unsigned char>(kept[k]) : 0; };
      if (b(i) == 0xC3) {
        EXPECT_EQ(b(i + 1), 0xA9) << chunk << " at " << i;
      }
      // Checked in both directions, since a cut through an é could leave either its first or its
      // second byte alone.
      if (b(i) == 0xA9) {
        EXPECT_EQ(i > 0 ? b(i - 1) : 0, 0xC3) << chunk << " at " << i;
      }
    }
    if (first.empty()) first = kept;
    // The result of the single call is the reference that the chunked rounds must equal byte for
    // byte.
    EXPECT_EQ(kept, first) << chunk;
    // The LF also ends the cut state, so the new line starts whole, without a mark.
    c.out("\nnext");
    EXPECT_EQ(c.lines.back(), "next");
  }
}

TEST(Console, Reset) {
  Console c;
  c.out("[1/2] one\nmore");
  c.reset("Getting the kiln's source");
  EXPECT_EQ(linesOf(c), (Lines{""}));
  EXPECT_EQ(c.step, 0);
  EXPECT_EQ(c.steps, 0);
  EXPECT_EQ(c.stepText, "Getting the kiln's source");
}

TEST(LogText, CarriageReturnsBecomeLineFeeds) {
  // CR is replaced one for one, so CR LF gives two line feeds.
  EXPECT_EQ(logText("a\r\nb\rc\n"), "a\n\nb\nc\n");
  EXPECT_EQ(logText(""), "");
}

TEST(FormatDuration, UnitsFromTheLargestPresent) {
  // Units below the largest one present are written even when zero, as in 1h0m0s. Hours do not
  // roll over into days: 90061 is 25 * 3600 + 61, hence 25h1m1s.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "0s"},        {45, "45s"},      {59, "59s"},      {60, "1m0s"},     {240, "4m0s"},
      {3599, "59m59s"}, {3600, "1h0m0s"}, {3605, "1h0m5s"}, {7384, "2h3m4s"}, {90061, "25h1m1s"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(formatDuration(seconds), text) << seconds;
}

}  // namespace
}  // namespace kiln::console
