#include "fetch/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <random>
#include <thread>

#include <zlib.h>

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
  kiln::testing::ScopedUmask mask{022};  // the modes tests expect, unless one says otherwise
  TempDir t;
  int fd = -1;
  Streamed streamed;
  explicit StreamRun(const std::string& archive, unsigned umaskBits = 022) : mask(umaskBits) {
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
// there and then, less the user's umask as every mode; the pass takes that directory and leaves them.
TEST(Streaming, TheCentralDirectoryIsReadAndItsModesGivenAsItArrives) {
  for (unsigned mask : {022u, 077u, 002u}) {
    StreamRun run(ZipBuilder()
                      .file("top/run", "#!/bin/sh\n", 0755)
                      .file("top/data", "d")
                      .file("top/sub/x", "x")
                      .bytes(),
                  mask);
    ASSERT_TRUE(run.streamed.central.has_value());
    EXPECT_EQ(run.streamed.central->entries.size(), 3u);
    EXPECT_EQ(modeOf(run.t / "dest/run"), 0777u & ~mask) << "before the pass, umask " << mask;
    EXPECT_EQ(run.pass(), "");
    EXPECT_EQ(modeOf(run.t / "dest/run"), 0777u & ~mask) << mask;
    EXPECT_EQ(modeOf(run.t / "dest/data"), 0666u & ~mask) << mask;
    EXPECT_EQ(modeOf(run.t / "dest/sub"), 0777u & ~mask) << mask;
  }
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

namespace kiln::fetch {
namespace {

void put16(std::string& b, uint16_t v) {
  b.push_back(char(v & 0xff));
  b.push_back(char(v >> 8));
}
void put32(std::string& b, uint32_t v) {
  put16(b, uint16_t(v & 0xffff));
  put16(b, uint16_t(v >> 16));
}

// A deflated entry whose CRC and sizes follow its data, as zip writes to a pipe; what its data
// descriptor and its central header say can be made to differ from the truth.
struct Described {
  std::string name, data;
  bool signature = true;
  uint32_t descriptorCrcXor = 0, centralCrcXor = 0;
};

std::string describedZip(const std::vector<Described>& entries) {
  std::string out, central;
  for (const Described& e : entries) {
    const std::string packed = testing::rawDeflate(e.data);
    const uint32_t crc = testing::crc32Of(e.data), offset = uint32_t(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0x0008);
    put16(out, 8);
    put32(out, 0);
    put32(out, 0);                   // CRC
    put32(out, 0);                   // compressed
    put32(out, uint32_t(e.data.size()));  // zip knows the size of what it reads
    put16(out, uint16_t(e.name.size()));
    put16(out, 0);
    out += e.name + packed;
    if (e.signature) put32(out, 0x08074b50);
    put32(out, crc ^ e.descriptorCrcXor);
    put32(out, uint32_t(packed.size()));
    put32(out, uint32_t(e.data.size()));
    put32(central, 0x02014b50);
    put16(central, 0x0314);
    put16(central, 20);
    put16(central, 0x0008);
    put16(central, 8);
    put32(central, 0);
    put32(central, crc ^ e.centralCrcXor);
    put32(central, uint32_t(packed.size()));
    put32(central, uint32_t(e.data.size()));
    put16(central, uint16_t(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0100644u << 16);
    put32(central, offset);
    central += e.name;
  }
  const uint32_t cdOffset = uint32_t(out.size());
  out += central;
  put32(out, 0x06054b50);
  put32(out, 0);
  put16(out, uint16_t(entries.size()));
  put16(out, uint16_t(entries.size()));
  put32(out, uint32_t(central.size()));
  put32(out, cdOffset);
  put16(out, 0);
  return out;
}

// Entries whose sizes follow their data are written while the archive arrives, each descriptor held to
// what was written: one that disagrees with the data leaves that entry and the rest to the pass, which
// goes by the central directory; one that agrees with the data but not with the central directory fails
// the archive as a local header would.
TEST(Streaming, EntriesWithDataDescriptorsAreWrittenAsTheyArriveAndTheirDescriptorsHeld) {
  const std::string a = noise(3000, 1) + std::string(50000, 'a'), b(70000, 'b'), c = noise(20, 2);
  struct Case {
    const char* what;
    std::vector<Described> entries;
    size_t streamed;  // entries written before the pass
    std::string pass;
  };
  const std::vector<Case> cases = {
      {"with signatures", {{"top/a", a}, {"top/d/b", b}, {"top/c", c}}, 3, ""},
      {"without signatures", {{"top/a", a, false}, {"top/d/b", b, false}, {"top/c", c, false}}, 3, ""},
      {"a descriptor that lies", {{"top/a", a}, {"top/d/b", b, true, 1}, {"top/c", c}}, 1, ""},
      {"a central directory that lies",
       {{"top/a", a}, {"top/d/b", b, true, 0, 1}, {"top/c", c}},
       3,
       "top/d/b: the archive's local header and central directory disagree"},
  };
  for (const Case& k : cases) {
    StreamRun run(describedZip(k.entries));
    EXPECT_EQ(run.streamed.size(), k.streamed) << k.what;
    EXPECT_EQ(std::filesystem::exists(run.t / "dest/d/b"), k.streamed > 1) << k.what << ": nothing cut short is left";
    EXPECT_EQ(run.pass(), k.pass) << k.what;
    if (!k.pass.empty()) continue;
    EXPECT_TRUE(readFile(run.t / "dest/a") == a) << k.what;
    EXPECT_TRUE(readFile(run.t / "dest/d/b") == b) << k.what;
    EXPECT_TRUE(readFile(run.t / "dest/c") == c) << k.what;
  }
}

// The archive's bytes handed to the reader by another thread, as the download writes them.
struct Feeder {
  Arriving in;
  int fd;
  std::string bytes;
  Feeder(const std::string& path, std::string b) : bytes(std::move(b)) {
    writeFile(path, bytes);
    fd = ::open(path.c_str(), O_RDWR);
    in.opened(fd);
  }
  ~Feeder() { ::close(fd); }
};

// Waits (for a condition, with a generous bound) until a file holds at least n bytes.
bool growsTo(const std::string& path, uintmax_t n) {
  for (int i = 0; i < 20000; i++) {
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) >= n && !ec) return true;
    ::usleep(1000);
  }
  return false;
}

// A large entry is written while its bytes arrive, stored or deflated, and is whole at the end; when its
// bytes stop halfway, nothing of it is left, nor the destination made for it.
TEST(Streaming, ALargeEntryIsWrittenWhileItArrivesAndRemovedWhenItsBytesStop) {
  const std::string big = noise(3 << 20, 7) + std::string(3 << 20, 'z');
  for (bool stored : {true, false}) {
    for (bool cut : {false, true}) {
      SCOPED_TRACE(std::string(stored ? "stored" : "deflated") + (cut ? ", cut off" : ""));
      TempDir t;
      ZipBuilder zip;
      if (stored) zip.stored();
      Feeder f(t / "a.zip", zip.file("top/big", big).file("top/after", "x").bytes());
      const size_t data = f.bytes.find("top/big") + 7;
      Streamed streamed;
      std::thread reader([&] { streamEntries(f.in, t / "dest", nullptr, streamed); });
      f.in.grew(int64_t(data + (2 << 20)));  // two megabytes of its data
      EXPECT_TRUE(growsTo(t / "dest/big", 1 << 20)) << "nothing was written before the last byte";
      if (!cut) f.in.grew(int64_t(f.bytes.size()));
      f.in.ended();
      reader.join();
      if (cut) {
        EXPECT_FALSE(std::filesystem::exists(t / "dest")) << "the folder made for it was left";
        continue;
      }
      UnzipOptions o;
      o.fd = f.fd;
      o.streamed = &streamed;
      EXPECT_EQ(unzip(t / "a.zip", t / "dest", o).text(), "");
      EXPECT_TRUE(readFile(t / "dest/big") == big);
      EXPECT_EQ(readFile(t / "dest/after"), "x");
    }
  }
}

}  // namespace
}  // namespace kiln::fetch
