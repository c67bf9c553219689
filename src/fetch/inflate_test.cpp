#include "fetch/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "support/rawzip.h"

namespace kiln::fetch {
namespace {

// Half text that repeats (long matches), half noise (literals and stored blocks).
std::string sample(size_t n) {
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < n / 2) s += "the same line again, " + std::to_string(s.size() % 97) + "\n";
  while (s.size() < n) s += char(rng());
  return s;
}

struct Fed {
  Inflater::Step step = Inflater::Step::more;
  std::string out;
  size_t left = 0;
};

// Feeds input to inflater in chunks of `chunk` bytes until it ends, fails or runs out.
Fed feedAll(Inflater& inflater, const std::string& input, size_t chunk) {
  Fed f;
  for (size_t at = 0; at < input.size() && f.step == Inflater::Step::more; at += chunk) {
    const size_t n = std::min(chunk, input.size() - at);
    f.step = inflater.feed(input.data() + at, n, [&](const char* p, size_t k) {
      f.out.append(p, k);
      return true;
    });
    if (f.step == Inflater::Step::end) f.left = inflater.left() + (input.size() - at - n);
  }
  return f;
}

TEST(Inflater, GivesTheWholeStreamAndWhatFollowsItWhateverTheChunksAndPieces) {
  const std::string data = sample(300000);
  const std::string trailer = "PK\x07\x08 and then the next entry";
  struct Case {
    int level;
    size_t chunk, piece;
  } cases[] = {
      {6, 1 << 16, 1 << 17},  // the writers' sizes
      {9, 1, 4096},           // a byte at a time
      {1, 7, 1},              // a byte of output at a time
      {0, 1000, 65536},       // stored blocks only
      {6, 100000000, 333},    // all at once, small pieces
  };
  Inflater inflater(1);
  for (const Case& c : cases) {
    Inflater fresh(c.piece);
    const Fed f = feedAll(fresh, testing::rawDeflate(data, c.level) + trailer, c.chunk);
    EXPECT_EQ(f.step, Inflater::Step::end) << c.level << " " << c.chunk << " " << c.piece;
    EXPECT_TRUE(f.out == data) << c.level << " " << c.chunk << " " << c.piece;
    EXPECT_EQ(f.left, trailer.size()) << c.level << " " << c.chunk << " " << c.piece;
    // A reused inflater after reset() gives the same.
    inflater.reset();
    EXPECT_TRUE(feedAll(inflater, testing::rawDeflate(data, c.level), c.chunk).out == data) << c.level << " " << c.chunk;
  }
}

TEST(Inflater, ACutStreamWantsMoreACorruptOneIsBadARefusedPieceStops) {
  const std::string stream = testing::rawDeflate(sample(100000), 6);
  std::string corrupt = stream;
  corrupt[0] = char(0xff);  // the first block's type: 3, reserved
  struct Case {
    std::string what, input;
    Inflater::Step step;
  } cases[] = {
      {"cut short", stream.substr(0, stream.size() - 10), Inflater::Step::more},
      {"nothing after a stored block's header", std::string("\x00", 1), Inflater::Step::more},
      {"a reserved block type", corrupt, Inflater::Step::bad},
      // A fixed block whose first code is a match at distance 1, before any output.
      {"a match before the start", std::string("\x03\x02\x00", 3), Inflater::Step::bad},
  };
  for (const Case& c : cases) {
    Inflater inflater(4096);
    EXPECT_EQ(feedAll(inflater, c.input, 1000).step, c.step) << c.what;
  }
  Inflater inflater(4096);
  size_t pieces = 0;
  EXPECT_EQ(inflater.feed(stream.data(), stream.size(), [&](const char*, size_t) { return ++pieces < 3; }),
            Inflater::Step::refused);
  EXPECT_EQ(pieces, 3u);
}

TEST(Inflater, Crc32IsZlibsInOnePartOrMany) {
  const std::string data = sample(100000);
  const uint32_t zlibs = uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
  EXPECT_EQ(crc32(0, data.data(), data.size()), zlibs);
  uint32_t parts = 0;
  for (size_t at = 0; at < data.size(); at += 777) {
    parts = crc32(parts, data.data() + at, std::min<size_t>(777, data.size() - at));
  }
  EXPECT_EQ(parts, zlibs);
  EXPECT_EQ(crc32(0, nullptr, 0), 0u);
}

}  // namespace
}  // namespace kiln::fetch
