#include "ui/fit_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/face.h"
#include "ui/test_fonts.h"
#include "ui/test_surface.h"
#include "ui/utf8.h"

namespace kiln::ui {
namespace {

using testing::Surface;
using ::testing::Contains;
using ::testing::StartsWith;

constexpr std::string_view dots = "\u2026";

// The texts below hold no white space but spaces.
std::string trimEnd(std::string_view s) {
  return std::string(s.substr(0, s.find_last_not_of(' ') + 1));
}

// A shortened result is a prefix of s's first line cut at a cluster boundary, "…" after it, within w,
// and no longer prefix would have fitted.
void expectEndCut(Frame& f, std::string_view s, double size, int kind, double w, const Fitted& got) {
  SCOPED_TRACE(std::string(s) + " at " + std::to_string(w) + " k " + std::to_string(f.k));
  EXPECT_LE(width(f, got.text, size, kind), w);
  std::string_view line = s.substr(0, s.find('\n'));
  if (!got.shortened) {
    EXPECT_EQ(got.text, line);
    EXPECT_EQ(line, s);
    return;
  }
  if (got.text.empty()) {
    EXPECT_GT(width(f, dots, size, kind), w);
    return;
  }
  ASSERT_GE(got.text.size(), dots.size());
  ASSERT_EQ(got.text.substr(got.text.size() - dots.size()), dots);
  std::string kept = got.text.substr(0, got.text.size() - dots.size());
  ASSERT_EQ(line.substr(0, kept.size()), kept);
  std::vector<size_t> bounds = graphemeBounds(line);
  ASSERT_TRUE(std::binary_search(bounds.begin(), bounds.end(), kept.size())) << "cut inside a cluster";
  EXPECT_EQ(trimEnd(kept), kept) << "white space before the ellipsis";
  for (size_t b : bounds) {
    if (b <= kept.size()) continue;
    std::string longer = trimEnd(line.substr(0, b));
    if (longer.size() <= kept.size()) continue;  // only white space more
    if (b == line.size() && line == s) {
      EXPECT_GT(width(f, line, size, kind), w) << "the whole line fits";
    }
    EXPECT_GT(width(f, longer + std::string(dots), size, kind), w) << "a longer cut fits: " << longer;
    break;
  }
}

struct FitText : ::testing::Test {
  std::shared_ptr<Fonts> fonts = testing::loadFonts();
};

TEST_F(FitText, FitEndCases) {
  Surface s(1, fonts.get());
  struct Case {
    std::string_view s;
    double w;
    Fitted want;
  } cases[] = {
      {"", 0, {"", false}},
      {"", 100, {"", false}},
      {"Harbor Siege", 500, {"Harbor Siege", false}},
      {"Harbor Siege", 2, {"", true}},  // narrower than "…"
      {"Line one\nLine two", 500, {"Line one\u2026", true}},
      {"\nsecond", 500, {"\u2026", true}},
  };
  for (const Case& c : cases) EXPECT_EQ(fitEnd(s.f, c.s, 15, regular, c.w), c.want) << c.s << " " << c.w;
  // A cut after a word drops the space before "…".
  double w = width(s.f, "Harbor S\u2026", 15, regular) - 0.01;
  EXPECT_EQ(fitEnd(s.f, "Harbor Siege", 15, regular, w).text, "Harbor\u2026");
}

// Every width from nothing to the whole text, at each scale: the cut is always whole clusters (accents
// built of two code points, flags, joined emoji, wide characters, an invalid byte) and always the
// longest that fits.
TEST_F(FitText, FitEndKeepsWholeClustersAndAllThatFits) {
  std::string_view texts[] = {
      "The Extraordinary Voyage of the Harbor Siege Across the Misty Mountains Deluxe Edition",
      "Cafe\u0301 cre\u0300me bru\u0302le\u0301e \u00fcber Stra\u00dfe",
      "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7 \U0001F469\u200D\U0001F469\u200D\U0001F467 family",
      "\u6e2f\u306e\u5305\u56f2 \xff\xfe broken bytes",
  };
  for (double k : {1.0, 1.5, 2.0}) {
    Surface s(k, fonts.get());
    for (std::string_view t : texts) {
      for (int kind : {regular, bold}) {
        double full = width(s.f, t, 16, kind);
        for (double w = 0; w <= full + 8; w += 7.3)
          expectEndCut(s.f, t, 16, kind, w, fitEnd(s.f, t, 16, kind, w));
      }
    }
  }
}

// A long line costs what is kept: the candidates measured stay near the size of the cut.
TEST_F(FitText, FitEndOfALongLineShapesLittle) {
  Surface s(1, fonts.get());
  std::string line;
  while (line.size() < (1u << 20)) line += "Harbor Siege \u00fcber alles ";
  size_t before = fonts->impl()->shapedBytes;
  Fitted got = fitEnd(s.f, line, 16, bold, 420);
  EXPECT_TRUE(got.shortened);
  EXPECT_GT(width(s.f, got.text, 16, bold), 380);
  EXPECT_LT(fonts->impl()->shapedBytes - before, 16u << 10) << "bytes shaped to fit one line";
}

TEST_F(FitText, WrapAtMostFitsEveryLineAndCutsTheLast) {
  std::string note =
      "Your game is copied into the build folder first. The toolchain needs about 3 GB and a network "
      "connection for the first build; later builds reuse it.";
  std::string url = "https://example.invalid/" + std::string(150, 'a') + "/\u00fcber";
  for (double k : {1.0, 1.5, 2.0}) {
    Surface s(k, fonts.get());
    struct Case {
      std::string_view text;
      double w;
      size_t maxLines;
      size_t wantLines;
      bool shortened;
    } cases[] = {
        {note, 828, 3, 2, false}, {note, 200, 2, 2, true}, {note, 200, 0, 1, true},  // at least one line
        {url, 120, 50, 0, false}, {url, 120, 2, 2, true},  {"", 100, 2, 1, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text.substr(0, 20)) + " w " + std::to_string(c.w) + " k " +
                   std::to_string(k));
      Wrapped got = wrapAtMost(s.f, c.text, 15, regular, c.w, c.maxLines);
      if (c.wantLines) {
        EXPECT_EQ(got.lines.size(), c.wantLines);
      }
      EXPECT_EQ(got.shortened, c.shortened);
      for (const std::string& line : got.lines) EXPECT_LE(width(s.f, line, 15, regular), c.w) << line;
      std::string joined;
      for (const std::string& line : got.lines) joined += line;
      if (c.shortened) {
        EXPECT_EQ(got.lines.back().substr(got.lines.back().size() - dots.size()), dots);
      } else if (c.text == url) {
        EXPECT_GT(got.lines.size(), 3u);
        EXPECT_EQ(joined, url) << "a long word is broken, nothing lost";
      }
    }
  }
}

// A word broken across lines is followed on its last piece's line by the words after it, as far as
// they fit, as a message naming a long folder reads: "...applicati" / "ons); none is on the desktop".
TEST_F(FitText, WrapAtMostGoesOnAfterABrokenWord) {
  const std::string path = "(/home/someone/.local/share/applications/" + std::string(60, 'x') + ");";
  for (double k : {1.0, 2.0}) {
    Surface s(k, fonts.get());
    const double w = 250;
    std::vector<std::string> pieces = wrapAtMost(s.f, path, 14, regular, w, 50).lines;
    ASSERT_GT(pieces.size(), 1u);
    const std::string last = pieces.back() + " none is";
    ASSERT_LE(width(s.f, last, 14, regular), w) << "the case needs room after the last piece";
    Wrapped got = wrapAtMost(s.f, "Made 1 shortcut " + path + " none is on the desktop.\nNext", 14, regular, w, 50);
    EXPECT_THAT(got.lines, Contains(StartsWith(last)));
    EXPECT_EQ(got.lines.back(), "Next") << "a new line still starts its own line";
    for (const std::string& line : got.lines) EXPECT_LE(width(s.f, line, 14, regular), w) << line;
  }
}

}  // namespace
}  // namespace kiln::ui
