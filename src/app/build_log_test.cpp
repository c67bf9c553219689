#include "app/build_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "sys/files.h"

namespace kiln::app {
namespace {

using kiln::testing::readFile;
using kiln::testing::TempDir;

// Numbered lines, so that a piece out of its place shows.
std::string output(size_t bytes) {
  std::string s;
  for (int n = 0; s.size() < bytes; n++) s += "line " + std::to_string(n) + " of the setup's output\n";
  s.resize(bytes);
  return s;
}

// What the log holds once closed, given everything written to it.
std::string kept(const std::string& all, BuildLog::Limits l) {
  if (int64_t(all.size()) <= l.head + l.tail) return all;
  // The line's own length is part of what it leaves out.
  std::string line;
  for (size_t len = 0;; len = line.size()) {
    line = BuildLog::leftOutLine(int64_t(all.size()) - l.head - l.tail + int64_t(len));
    if (line.size() == len) break;
  }
  return all.substr(0, size_t(l.head)) + line + all.substr(all.size() - (size_t(l.tail) - line.size()));
}

// The log keeps its first and its last bytes around a line that counts the rest, however the output
// comes in pieces, and the file never holds more than both limits while it is written.
TEST(BuildLog, KeepsItsStartAndItsEndAndNoMore) {
  const BuildLog::Limits limits{3000, 2000};
  struct Case {
    const char* what;
    size_t total;
    std::vector<size_t> pieces;  // written in turn until the total is reached
  } cases[] = {
      {"less than the head", 1000, {100}},
      {"the head exactly", 3000, {3000}},
      {"within both", 4999, {333}},
      {"both exactly", 5000, {1000}},
      {"one byte more", 5001, {1000}},
      {"the ring wraps many times", 100000, {1, 7, 300, 4096, 13}},
      {"pieces that end where the ring does", 9000, {1000}},
      {"one piece larger than the ring", 20000, {20000}},
      {"byte by byte", 7321, {1}},
      {"ten million bytes", 10'000'000, {65536, 4096}},
  };
  for (const Case& c : cases) {
    TempDir t;
    const std::string all = output(c.total);
    BuildLog log(t / "build.log", limits);
    ASSERT_TRUE(log.isOpen());
    int64_t largest = 0;
    for (size_t at = 0, i = 0; at < all.size(); i++) {
      size_t n = std::min(c.pieces[i % c.pieces.size()], all.size() - at);
      log.write(std::string_view(all).substr(at, n));
      at += n;
      if (c.total < 200000) largest = std::max(largest, sys::fileSize(t / "build.log").value_or(-1));
    }
    log.close();
    const std::string text = readFile(t / "build.log");
    EXPECT_LE(int64_t(text.size()), limits.head + limits.tail) << c.what;
    EXPECT_LE(largest, limits.head + limits.tail) << c.what;
    EXPECT_TRUE(text == kept(all, limits)) << c.what << ":\n" << text.substr(2900, 300);
  }
}

// The line takes its own room from the kept end, and counts that room among what was left out.
TEST(BuildLog, TheLineSaysHowMuchWasLeftOut) {
  TempDir t;
  BuildLog log(t / "build.log", {10, 100});
  log.write(std::string(10, 'h') + std::string(500, 'x') + std::string(90, 't'));
  log.close();
  // 26 bytes of line, 74 of the end: the 500 x and 16 t are left out.
  EXPECT_EQ(readFile(t / "build.log"),
            std::string(10, 'h') + "\n== 516 bytes left out ==\n" + std::string(74, 't'));
}

TEST(BuildLog, AFolderThatIsNotThereWritesNothing) {
  TempDir t;
  BuildLog log(t / "missing/build.log", {});
  EXPECT_FALSE(log.isOpen());
  log.write("text");
  log.close();
  EXPECT_FALSE(kiln::testing::exists(t / "missing"));
}

}  // namespace
}  // namespace kiln::app
