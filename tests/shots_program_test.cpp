// The screenshot tour as the program runs it: headless, paced, at the scale KILN_SCALE gives.
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"

namespace kiln {
namespace {

using testing::readFile;
using testing::TempDir;

// Width and height from a PNG's header chunk, or (0, 0) when the bytes are not a PNG.
std::pair<int, int> pngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto be32 = [&](size_t at) {
    int v = 0;
    for (size_t i = 0; i < 4; i++) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

TEST(ShotsProgram, SevenScreensAtTheHeadlessScale) {
  TempDir home, shots;
  auto env = testing::privateEnv(home.path());
  env.push_back("KILN_SCALE=2");
  auto r = testing::runProgram(KILN_TEST_BIN, {"-shots", shots / "docs"}, env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (int n = 0; n < 7; n++) {
    std::string png = readFile(shots / ("docs/screen-" + std::to_string(n) + ".png"));
    EXPECT_EQ(pngSize(png), std::make_pair(1800, 1160)) << n;
  }
  EXPECT_FALSE(testing::exists(shots / "docs/screen-7.png"));
  EXPECT_FALSE(testing::exists(home / ".config/kiln-launcher/zorbo-kiln.json"));
}

}  // namespace
}  // namespace kiln
