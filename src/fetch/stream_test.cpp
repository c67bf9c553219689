#include "fetch/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "fetch/archive.h"
#include "support/files.h"
#include "support/zipbuilder.h"
#include "sys/files.h"

namespace kiln::fetch {
namespace {

using kiln::testing::readFile;
using kiln::testing::TempDir;
using kiln::testing::writeFile;
using kiln::testing::ZipBuilder;

std::string noise(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(random());
  return s;
}

// The bytes of a large archive that the streaming reader is done with are given back while it unpacks,
// but never those of an entry it left for the central directory's pass, nor anything after it; that
// pass then finds all it needs.
TEST(Streaming, GivesBackWhatIsUnpackedAndKeepsWhatThePassStillReads) {
  TempDir t;
  ZipBuilder zip;
  zip.stored();
  std::vector<std::string> contents;
  for (unsigned i = 0; i < 40; i++) {
    contents.push_back(noise(512 * 1024, i));
    zip.file("top/f" + std::to_string(i), contents.back());
  }
  const std::string archive = zip.bytes();
  writeFile(t / "a.zip", archive);
  // f30 is already in the folder, so the stream leaves it, and all after it, to the pass.
  writeFile(t / "dest/f30", "the user's own");

  int fd = ::open((t / "a.zip").c_str(), O_RDWR);  // as the download's own file is
  ASSERT_GE(fd, 0);
  const std::string probe = t / "probe";
  writeFile(probe, std::string(1 << 16, 'p'));
  int probeFd = ::open(probe.c_str(), O_RDWR);
  bool punches = sys::forgetRange(probeFd, 0, 4096);
  ::close(probeFd);

  Arriving in;
  in.opened(fd);
  in.grew(int64_t(archive.size()));
  in.ended();
  Streamed streamed;
  streamEntries(in, t / "dest", nullptr, streamed);

  auto at = [&](int64_t offset, size_t n) {
    std::string buf(n, '\0');
    EXPECT_EQ(sys::readAt(fd, offset, buf.data(), n), int64_t(n));
    return buf;
  };
  const size_t f30 = archive.find("top/f30") - 30;  // its local header
  if (punches) {
    EXPECT_TRUE(at(0, 4096) == std::string(4096, '\0')) << "the unpacked start was kept";
  } else {
    std::cout << "the file system punches no holes: only what the pass reads is checked\n";
  }
  EXPECT_TRUE(at(int64_t(f30), archive.size() - f30) == archive.substr(f30))
      << "what the pass reads was lost";

  UnzipOptions o;
  o.fd = fd;
  o.streamed = &streamed;
  ASSERT_EQ(unzip(t / "a.zip", t / "dest", o).text(), "");
  ::close(fd);
  for (unsigned i = 0; i < 40; i++)
    EXPECT_TRUE(readFile(t / ("dest/f" + std::to_string(i))) == contents[i]) << i;
}

}  // namespace
}  // namespace kiln::fetch
