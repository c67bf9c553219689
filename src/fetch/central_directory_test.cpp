/*
 * Archives are built in memory, some by the zip builders and some by patching single fields at
 * fixed offsets of a finished archive, then written to a temporary folder and handed to
 * readCentralDirectory. What the reader accepts is compared with libzip's own view of the same
 * file, and what it must leave alone has to come back as nullopt. The patches overwrite bytes in
 * place, so the other records keep their positions unless a case cuts or appends something.
 */
#include "fetch/central_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <zip.h>

#include "support/files.h"
#include "support/rawzip.h"
#include "support/zipbuilder.h"
#include "sys/files.h"

namespace kiln::fetch {
namespace {

using kiln::testing::RawEntry;
using kiln::testing::RawLayout;
using kiln::testing::rawZip;
using kiln::testing::TempDir;
using kiln::testing::writeFile;
using kiln::testing::ZipBuilder;

// Overwrites two bytes, low byte first: 0x0102 is stored as 02 01. Both at and at + 1 must lie
// inside zip, which is never grown here.
void put16(std::string& zip, size_t at, uint16_t v) {
  zip[at] = char(v & 0xFF);
  zip[at + 1] = char(v >> 8);
}

void put32(std::string& zip, size_t at, uint32_t v) {
  put16(zip, at, uint16_t(v));
  put16(zip, at + 2, uint16_t(v >> 16));
}

// size stays unset unless a case passes one. The case with 0xFFFFFFFF uses it to claim a size
// that, in the zip format, sends readers to a Zip64 extra field.
RawEntry entry(std::string name, std::string data, uint16_t flags = 0, std::optional<uint32_t> size = {}) {
  RawEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.flags = flags;
  e.size = size;
  return e;
}

RawLayout layout(bool zip64, std::string comment = "") {
  RawLayout l;
  l.zip64 = zip64;
  l.comment = std::move(comment);
  return l;
}

// Searches from the back, so a comment that itself holds the signature would be found instead of
// the real record. withComment therefore looks for the record before it adds the comment.
size_t endRecord(const std::string& zip) {
  return zip.rfind(std::string("PK\x05\x06", 4));
}

// The archive with its end record's comment set to comment.
std::string withComment(std::string zip, const std::string& comment) {
  size_t end = endRecord(zip);
  // The comment's length is the last field of the 22-byte record, at offset 20. It has 16 bits, so
  // comment must be shorter than 65536 bytes to be described correctly.
  put16(zip, end + 20, uint16_t(comment.size()));
  return zip.substr(0, end + 22) + comment;
}

// Reads what libzip reads of the archive at path and holds the reader's directory to it entry by
// entry: names, systems, attributes, sizes, CRCs, methods, and local header offsets that lead to the
// entry's own local header.
void expectSameAsLibzip(const std::string& path, const std::string& bytes, const CentralDirectory& cd,
                        const std::string& what) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr) << what;
  // The loop uses one index for both directories, so the counts must match first. A failed ASSERT
  // leaves only this function; the calling test goes on.
  ASSERT_EQ(cd.entries.size(), size_t(zip_get_num_entries(za, 0))) << what;
  for (size_t i = 0; i < cd.entries.size(); i++) {
    const CentralEntry& e = cd.entries[i];
    const std::string name(cd.name(e));
    // With flags 0 libzip guesses the name's encoding and returns UTF-8. The reader's unconverted
    // bytes must therefore already equal that text.
    EXPECT_EQ(name, zip_get_name(za, i, 0)) << what;
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    ASSERT_EQ(zip_file_get_external_attributes(za, i, 0, &opsys, &attr), 0) << what;
    EXPECT_EQ(e.opsys, opsys) << what << " " << name;
    EXPECT_EQ(e.external, attr) << what << " " << name;
    zip_stat_t sb;
    ASSERT_EQ(zip_stat_index(za, i, 0, &sb), 0) << what;
    EXPECT_EQ(e.size, sb.size) << what << " " << name;
    EXPECT_EQ(e.compressed, sb.comp_size) << what << " " << name;
    EXPECT_EQ(e.crc, sb.crc) << what << " " << name;
    EXPECT_EQ(e.method, sb.comp_method) << what << " " << name;
    // A local header has 30 fixed bytes, then the name: with offset 0 and the name "top/", the
    // name is bytes 30 to 33. The bound is checked first because substr throws when it starts past
    // the end.
    ASSERT_LT(e.localOffset + 30 + name.size(), bytes.size()) << what;
    EXPECT_EQ(bytes.substr(e.localOffset, 4), std::string("PK\x03\x04", 4)) << what << " " << name;
    EXPECT_EQ(bytes.substr(e.localOffset + 30, name.size()), name) << what;
  }
  zip_discard(za);
}

TEST(CentralDirectory, ReadsWhatLibzipReadsOrLeavesItToLibzip) {
  const std::string plain = ZipBuilder()
                                .folder("top/")
                                .file("top/a.c", std::string(5000, 'a'))
                                .file("top/tool", "#!/bin/sh\n", 0755)
                                .symlink("top/link", "a.c")
                                .dosFile("top/dos", "d", 0x01)
                                .unixFolder("top/x")
                                .stored()
                                .file("top/x/y", "y")
                                .bytes();
  // Small entries for rawZip, which the cases below lay out with and without Zip64 records.
  const std::vector<RawEntry> three = {entry("top/a", "first"), entry("top/b/c", "second"),
                                        entry("top/d", "")};
  std::string cut = plain;  // a central header taken out; the end record still counts it
  // Erases from the first central signature up to the next one, which is one whole header. The end
  // record is not adjusted, so its count and length no longer fit what is left.
  size_t second = cut.find(std::string("PK\x01\x02", 4));
  cut.erase(second, cut.find(std::string("PK\x01\x02", 4), second + 4) - second);
  std::string miscounted = plain;
  // Offsets 8 and 10 hold the entry count for this disk and the total. Both become 6, so they
  // agree with each other and contradict only the seven entries added to plain.
  put16(miscounted, endRecord(plain) + 8, 6);
  put16(miscounted, endRecord(plain) + 10, 6);
  std::string otherDisk = plain;
  // Offset 4 is the number of the disk that holds the end record, 0 in a single-file archive.
  put16(otherDisk, endRecord(plain) + 4, 1);
  std::string offsetPast = rawZip(three);
  // Offset 42 of a central header is its local header's offset. The new value lies far past the
  // end of the file but below 0xFFFFFFFF, which would mean that a Zip64 field holds the offset.
  put32(offsetPast, offsetPast.rfind(std::string("PK\x01\x02", 4)) + 42, 0x7FFFFFF0u);
  // A 16-bit field keeps 65537 as 1, so the count looks valid and only the directory's length can
  // give it away. A count of 65535 would be the Zip64 marker instead.
  std::vector<RawEntry> many(65537);  // one more than 16 bits count, without Zip64
  for (size_t i = 0; i < many.size(); i++) many[i].name = "top/f" + std::to_string(i);

  // read tells whether the reader must take the archive on. In the case with two end records, the
  // signature and 18 zero bytes make a complete 22-byte record inside the comment, so either could
  // be the real one.
  struct Case {
    std::string what, bytes;
    bool read;
  } cases[] = {
      {"plain", plain, true},
      {"a comment", withComment(plain, "0123456789abcdef0123456789abcdef01234567"), true},
      {"zip64", rawZip(three, layout(true)), true},
      {"zip64 with a comment", rawZip(three, layout(true, "c")), true},
      {"a UTF-8 name", rawZip({entry("top/caf\xc3\xa9", "x")}), true},
      {"no entries", rawZip({}), true},
      {"a CP437 name, which libzip converts", rawZip({entry("top/\x81t", "x")}), false},
      {"a control character in a name", rawZip({entry(std::string("top/a\0b", 7), "x")}), false},
      {"cut short", plain.substr(0, plain.size() - 5), false},
      {"half of it", plain.substr(0, plain.size() / 2), false},
      {"a central header missing", cut, false},
      {"counts that disagree", miscounted, false},
      {"another disk", otherDisk, false},
      {"a local header past the directory", offsetPast, false},
      {"two end records", withComment(plain, std::string("PK\x05\x06", 4) + std::string(18, '\0')), false},
      {"bytes after the comment", plain + "junk", false},
      {"encrypted", rawZip({entry("top/a", "x", 0x01)}), false},
      {"a size that needs a Zip64 field it lacks", rawZip({entry("top/a", "x", 0, 0xFFFFFFFFu)}), false},
      {"more entries than the count holds", rawZip(many), false},
  };
  for (const Case& c : cases) {
    TempDir t;
    const std::string path = t / "a.zip";
    writeFile(path, c.bytes);
    int fd = sys::openFile(path, O_RDONLY);
    ASSERT_GE(fd, 0);
    std::optional<CentralDirectory> cd = readCentralDirectory(fd, int64_t(c.bytes.size()));
    (void)sys::closeFile(fd, path);
    // A mismatch ends the whole test here, before cd could be used for a case that should have
    // been refused.
    ASSERT_EQ(cd.has_value(), c.read) << c.what;
    if (cd) expectSameAsLibzip(path, c.bytes, *cd, c.what);
  }
}

// A directory larger than the tail that holds the end record is read from where it starts.
TEST(CentralDirectory, ADirectoryBeforeTheLastBlock) {
  std::vector<RawEntry> entries(3000);
  // The names alone come to 66890 bytes, from 19 for "top/folder-0/file-0" to 23 from entry 1000
  // on. Data lengths run from 0 to 16, which spaces the local headers unevenly, and the two modes
  // vary the external attributes.
  for (size_t i = 0; i < entries.size(); i++) {
    entries[i].name = "top/folder-" + std::to_string(i / 100) + "/file-" + std::to_string(i);
    entries[i].data = std::string(i % 17, 'x');
    entries[i].mode = i % 3 == 0 ? 0100755 : 0100644;
  }
  for (bool zip64 : {false, true}) {
    TempDir t;
    std::string bytes = rawZip(entries, layout(zip64));
    writeFile(t / "a.zip", bytes);
    int fd = sys::openFile(t / "a.zip", O_RDONLY);
    ASSERT_GE(fd, 0);
    std::optional<CentralDirectory> cd = readCentralDirectory(fd, int64_t(bytes.size()));
    (void)sys::closeFile(fd, t / "a.zip");
    ASSERT_TRUE(cd) << zip64;
    // 65557 is the 22-byte end record plus the longest comment, 65535 bytes. Anything larger
    // cannot have come from that tail alone.
    EXPECT_GT(cd->bytes.size(), size_t(65557)) << zip64;
    expectSameAsLibzip(t / "a.zip", bytes, *cd, zip64 ? "zip64" : "plain");
  }
}

}  // namespace
}  // namespace kiln::fetch
