// Clean recognises its three patterns by hand; this holds it to the same patterns run by RE2, on random
// text made of the bytes that matter (ESC, brackets, digits, separators, final letters, BEL, CR, LF).
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdint>
#include <random>

#include "term/term.h"

namespace kiln::term {
namespace {

RE2::Options bytes() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  return o;
}

// Every match of re in s, leftmost first, replaced by what replace(groups, out) appends.
template <class Replace>
std::string replaceAll(const RE2& re, const std::string& s, Replace replace) {
  re2::StringPiece text(s), m[2];
  std::string out;
  size_t copied = 0, at = 0;
  while (at <= s.size() && re.Match(text, at, s.size(), RE2::UNANCHORED, m, 2)) {
    size_t start = size_t(m[0].data() - s.data());
    out.append(s, copied, start - copied);
    replace(m, out);
    at = copied = start + m[0].size();
  }
  return out + s.substr(copied);
}

// The four passes with the engine doing the matching.
std::string reference(const std::string& s) {
  static const RE2 cursorRight(R"(\x1b\[(\d*)C)", bytes());
  static const RE2 toLineStart(R"(\x1b\[\d+;1H)", bytes());
  static const RE2 escapes(
      R"(\x1b\[[0-?]*(?: q|[!-/]*[@-~])|\x1b[\]PX^_](?s:.*?)(?:\x07|\x1b\\)|\x1b[!-/]+[0-~]|\x1b[0-OQ-WYZ\\`-~])",
      bytes());
  static const RE2 crsBeforeLf(R"(\r+\n)", bytes());
  std::string t = replaceAll(cursorRight, s, [](const re2::StringPiece* m, std::string& out) {
    const re2::StringPiece& d = m[1];
    size_t n = 1;
    if (!d.empty()) {
      // Counts in these texts are short: no overflow to care about here.
      n = std::min<size_t>(std::stoull(std::string(d.data(), d.size())), 250);
    }
    out.append(n, ' ');
  });
  t = replaceAll(toLineStart, t, [](const re2::StringPiece*, std::string& out) { out += '\n'; });
  t = replaceAll(escapes, t, [](const re2::StringPiece*, std::string&) {});
  return replaceAll(crsBeforeLf, t, [](const re2::StringPiece*, std::string& out) { out += '\n'; });
}

TEST(CleanPatterns, AgreeWithRe2OnRandomText) {
  const std::string alphabet = "\x1b\x1b\x1b\x1b[[[]]0123456789;;??CCHHmKJl=>x()\\\x07\r\n\t \xc3\xa9!#PX^_~qq";
  std::mt19937 rng(12345);
  for (int round = 0; round < 20000; round++) {
    std::string s;
    size_t len = rng() % 40;
    for (size_t i = 0; i < len; i++) s += alphabet[rng() % alphabet.size()];
    ASSERT_EQ(Clean(s), reference(s)) << testing::PrintToString(s);
  }
}

}  // namespace
}  // namespace kiln::term
