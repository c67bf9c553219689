#include "fetch/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <random>

#include "fetch/archive.h"
#include "fetch/unzip.h"
#include "support/files.h"
#include "support/rawzip.h"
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

unsigned modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

uint32_t le32At(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void putLe32(std::string& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

// Streams the archive's bytes, all arrived, into dest; then runs unzip's pass as fetch does.
struct StreamRun {
  TempDir t;
  int fd = -1;
  Streamed streamed;
  explicit StreamRun(const std::string& archive) {
    writeFile(t / "a.zip", archive);
    fd = ::open((t / "a.zip").c_str(), O_RDWR);
    Arriving in;
    in.opened(fd);
    in.grew(int64_t(archive.size()));
    in.ended();
    streamEntries(in, t / "dest", nullptr, streamed);
  }
  ~StreamRun() { ::close(fd); }
  std::string pass() {
    UnzipOptions o;
    o.fd = fd;
    o.streamed = &streamed;
    return unzip(t / "a.zip", t / "dest", o).text();
  }
};

// The reader stops at a second entry on a file it has handed out, also after its table of those files
// has grown several times, and keeps each entry's name and path; the pass does the rest, the later
// entry winning.
TEST(Streaming, StopsAtASecondEntryOnOneFileAmongManyAndKeepsTheirNames) {
  constexpr int files = 1500;
  std::vector<testing::RawEntry> entries;
  auto add = [&](std::string name, std::string data) {
    entries.emplace_back();
    entries.back().name = std::move(name);
    entries.back().data = std::move(data);
  };
  for (int i = 0; i < files; i++) add("top/d" + std::to_string(i % 7) + "/f" + std::to_string(i), "x");
  add("top/d0/f0", "the later one");
  add("top/after", "a");
  StreamRun run(testing::rawZip(entries));
  ASSERT_EQ(run.streamed.size(), size_t(files));
  for (int i : {0, 1, 777, files - 1}) {
    const std::string path = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    Streamed::Walk w(run.streamed, size_t(i));
    EXPECT_EQ(w.name(), "top/" + path);
    EXPECT_EQ(w.rel(), path);
  }
  EXPECT_FALSE(std::filesystem::exists(run.t / "dest/after")) << "the reader went on past the second entry";
  EXPECT_EQ(run.pass(), "");
  EXPECT_EQ(readFile(run.t / "dest/d0/f0"), "the later one");
  EXPECT_EQ(readFile(run.t / "dest/after"), "a");
}

// The central directory is read as it arrives, and the files written by then get its execute bits
// there and then; the pass takes that directory and leaves them.
TEST(Streaming, TheCentralDirectoryIsReadAndItsModesGivenAsItArrives) {
  StreamRun run(ZipBuilder().file("top/run", "#!/bin/sh\n", 0755).file("top/data", "d").bytes());
  ASSERT_TRUE(run.streamed.central.has_value());
  EXPECT_EQ(run.streamed.central->entries.size(), 2u);
  EXPECT_EQ(modeOf(run.t / "dest/run"), 0755u) << "before the pass";
  EXPECT_EQ(run.pass(), "");
  EXPECT_EQ(modeOf(run.t / "dest/run"), 0755u);
  EXPECT_EQ(modeOf(run.t / "dest/data"), 0644u);
}

// A directory right after the entries that the end record does not name: the modes given from it are
// set right by the pass from the one it names.
TEST(Streaming, ModesFromADirectoryTheEndRecordDoesNotNameAreSetRight) {
  std::string bytes = ZipBuilder().file("top/run", "#!/bin/sh\n", 0755).file("top/data", "d").bytes();
  const size_t end = bytes.size() - 22;  // no comment
  ASSERT_EQ(le32At(bytes, end), 0x06054b50u);
  const uint32_t cdSize = le32At(bytes, end + 12), cdOffset = le32At(bytes, end + 16);
  std::string decoy = bytes.substr(cdOffset, cdSize);
  // The decoy swaps the two modes: run 0644, data 0755.
  size_t second = 46 + (decoy[28] & 0xff) + (decoy[30] & 0xff) + (decoy[32] & 0xff);
  putLe32(decoy, 38, 0100644u << 16);
  putLe32(decoy, second + 38, 0100755u << 16);
  std::string archive = bytes.substr(0, cdOffset) + decoy + bytes.substr(cdOffset);
  putLe32(archive, archive.size() - 22 + 16, cdOffset + cdSize);

  StreamRun run(archive);
  EXPECT_EQ(modeOf(run.t / "dest/data"), 0755u) << "the decoy was not read as it arrived";
  EXPECT_EQ(run.pass(), "");
  EXPECT_EQ(modeOf(run.t / "dest/run"), 0755u);
  EXPECT_EQ(modeOf(run.t / "dest/data"), 0644u);
}

}  // namespace
}  // namespace kiln::fetch
