/*
 * Builds small archives, unpacks them with unzip and checks the tree on disk, the file modes and
 * the exact error text. Tests on the Unzip fixture mostly go through unpack(), which writes a.zip
 * into the fixture's own temporary folder and extracts it to dest(). Tests that loop over several
 * archives make a TempDir for each round, so that files left by one case cannot satisfy or spoil
 * the checks of the next. The path rules are also tested directly through entryPath, without an
 * archive. No test sets the streamed option, so the entries here are planned and written by unzip
 * alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fetch/unzip.h"
#include "fetch/unpack.h"
#include "support/broken_archives.h"
#include "support/files.h"
#include "support/rawzip.h"
#include "support/zipbuilder.h"

namespace kiln::fetch {
namespace {

using kiln::testing::exists;
using kiln::testing::readFile;
using kiln::testing::TempDir;
using kiln::testing::writeFile;
using kiln::testing::ZipBuilder;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The permission bits with set-user-ID, set-group-ID and sticky, without the file type. A path
// that cannot be read gives 0, which fails any comparison with a real mode instead of stopping the
// test. stat follows links, so a link would report its target's mode.
unsigned modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isDir(const std::string& path) {
  return std::filesystem::is_directory(path);
}

class Unzip : public ::testing::Test {
 protected:
  // Writes the archive and unpacks it into dest().
  Error unpack(const ZipBuilder& zip) {
    // A second call in one test replaces a.zip but leaves dest() as it is; a test that needs a
    // fresh tree must remove it first.
    zip.write(tmp / "a.zip");
    return unzip(tmp / "a.zip", dest());
  }
  std::string dest() const { return tmp / "dest"; }
  std::string in(const std::string& rel) const { return dest() + "/" + rel; }

  TempDir tmp;
  kiln::testing::ScopedUmask mask{022};  // the modes tests expect; Permissions tries others
};

TEST_F(Unzip, DropsTheTopFolder) {
  ZipBuilder zip;
  zip.folder("top/")
      .file("README", "skipped")
      .file("top/a/b.txt", "b")
      .file("top//x", "x")
      .file("top/c", "c");
  ASSERT_TRUE(unpack(zip).ok());
  EXPECT_EQ(readFile(in("a/b.txt")), "b");
  EXPECT_EQ(readFile(in("x")), "x");
  EXPECT_EQ(readFile(in("c")), "c");
  // README has no top folder to drop, so it is skipped without an error: it lands neither in the
  // destination nor beside it.
  EXPECT_FALSE(exists(in("README")));
  EXPECT_FALSE(exists(in("top")));
  EXPECT_FALSE(exists(tmp / "README"));
}

TEST_F(Unzip, RefusesEntriesOutsideTheFolder) {
  // Resolved from the destination, these reach a sibling, the parent or the destination itself
  // ("top/./" and "top/../dest"), which no entry may replace. "top/../destx/y" begins with the
  // destination's path as text, so a prefix comparison that ignores the separator would let it
  // through.
  const std::vector<std::string> bad = {"top/../x",    "top/a/../../x",  "top/./",
                                        "top/../dest", "top/../destx/y", "top/.."};
  for (const auto& name : bad) {
    TempDir t;
    ZipBuilder zip;
    zip.file("top/first", "1").file(name, "evil").file("top/after", "2");
    zip.write(t / "a.zip");
    Error err = unzip(t / "a.zip", t / "dest");
    EXPECT_EQ(err.text(), name + ": a path outside the folder");
    // The plan stops at the refused entry but keeps those before it, so "first" is written and
    // "after" is never planned.
    EXPECT_TRUE(exists(t / "dest/first")) << name;
    EXPECT_FALSE(exists(t / "dest/after")) << name;
    EXPECT_FALSE(exists(t / "x")) << name;
    EXPECT_FALSE(exists(t / "destx")) << name;
  }
}

// Names that are already clean take a short way; both ways give the same places.
TEST(EntryPath, WhereEachNameLands) {
  using Kind = EntryPath::Kind;
  // The expected rel is the cleaned path without the top folder, and is empty for every kind but
  // inside. The .git rule applies after cleaning: "top/.git/../a" is simply "a". "top/" names
  // nothing below the top folder and is skipped, while "top//" and "top/." resolve to the root
  // itself and count as outside.
  struct Case {
    std::string name;
    Kind kind;
    std::string rel;
  } cases[] = {
      {"top/a/b.txt", Kind::inside, "a/b.txt"},  {"top/a/", Kind::inside, "a"},
      {"top/.gitignore", Kind::inside, ".gitignore"}, {"top/a/.git", Kind::skip, ""},
      {"top/.git/x", Kind::skip, ""},            {"top/.git/../a", Kind::inside, "a"},
      {"top//a", Kind::inside, "a"},             {"top/./a/", Kind::inside, "a"},
      {"top/a/../b", Kind::inside, "b"},         {"top/a\\b", Kind::inside, "a\\b"},
      {"top/../x", Kind::outside, ""},           {"top/a/../..", Kind::outside, ""},
      {"top/.", Kind::outside, ""},              {"top", Kind::skip, ""},
      {"top/", Kind::skip, ""},                  {"top//", Kind::outside, ""},
  };
  for (const std::string root : {"/r", "/r/s"}) {
    for (const Case& c : cases) {
      EntryPath where = entryPath(root, c.name);
      EXPECT_EQ(where.kind, c.kind) << root << " " << c.name;
      EXPECT_EQ(where.rel, c.rel) << root << " " << c.name;
    }
  }
}

TEST_F(Unzip, CleansTheDestinationAndTheEntryPaths) {
  ZipBuilder zip;
  // The second entry climbs out of the destination and comes back in, so it is judged by where it
  // ends: "b". That only works if the destination, passed below with "//./" and a trailing slash,
  // is cleaned before the two are compared.
  zip.file("top/a", "a").file("top/../dest/b", "back inside").file("top/../x", "outside");
  zip.write(tmp / "a.zip");
  Error err = unzip(tmp / "a.zip", tmp.path() + "//./dest/");
  EXPECT_EQ(err.text(), "top/../x: a path outside the folder");
  EXPECT_EQ(readFile(in("a")), "a");
  EXPECT_EQ(readFile(in("b")), "back inside");
  EXPECT_FALSE(exists(tmp / "x"));
}

// Files get 0666 and the archive's execute bits, folders 0777, both less the user's umask.
TEST_F(Unzip, PermissionsFollowTheUmask) {
  // Only the execute bits of the archive's mode count: 0700 gives 0666 | 0100 = 0766, which umask
  // 022 turns into 0744, and 0600 gives plain 0666. The DOS read-only attribute takes no write bit
  // away. "made" has no entry of its own; it exists because "made/file" needs it.
  struct Case {
    std::string name;
    unsigned want;  // before the umask
  };
  ZipBuilder zip;
  zip.file("top/exec", "", 0755)
      .file("top/private", "", 0600)
      .file("top/owner-exec", "", 0700)
      .file("top/plain", "", 0644)
      .dosFile("top/dos", "")
      .dosFile("top/dos-readonly", "", 0x01)
      .folder("top/folder/")
      .unixFolder("top/by-mode")
      .file("top/made/file", "");
  const std::vector<Case> cases = {
      {"exec", 0777},         {"private", 0666}, {"owner-exec", 0766}, {"plain", 0666}, {"dos", 0666},
      {"dos-readonly", 0666}, {"folder", 0777},  {"by-mode", 0777},    {"made", 0777},  {"made/file", 0666}};
  for (unsigned mask : {022u, 077u, 002u, 0u}) {
    // Without this, folders and files of the round before would still be there, and their modes
    // might come from the earlier umask.
    std::filesystem::remove_all(dest());
    kiln::testing::ScopedUmask scoped(mask);
    ASSERT_TRUE(unpack(zip).ok());
    for (const auto& c : cases)
      EXPECT_EQ(modeOf(in(c.name)), c.want & ~mask) << c.name << std::oct << " umask " << mask;
  }
}

TEST_F(Unzip, FoldersAndLinks) {
  ZipBuilder zip;
  zip.folder("top/empty/").unixFolder("top/by-mode").symlink("top/link", "/etc/passwd").folder("top/a/b/");
  ASSERT_TRUE(unpack(zip).ok());
  EXPECT_TRUE(isDir(in("empty")));
  EXPECT_TRUE(std::filesystem::is_empty(in("empty")));
  EXPECT_TRUE(isDir(in("by-mode")));
  EXPECT_TRUE(isDir(in("a/b")));
  // The mask leaves out the set-group-ID bit, which a new folder can inherit from its parent.
  EXPECT_EQ(modeOf(in("a/b")) & 0777, 0755u);
  // planEntries passes over a link that was not streamed, so the link is no error and nothing
  // stands in its place.
  EXPECT_FALSE(exists(in("link")));
}

TEST_F(Unzip, OverwritesWhatTheArchiveHoldsAndKeepsTheRest) {
  // The old text is longer than the new, so a file that was not cut short would show a leftover
  // tail. The old mode 0600 must also give way to what a new file would get.
  writeFile(in("a/b.txt"), "old contents that are longer", 0600);
  writeFile(in("keep.txt"), "mine");
  ZipBuilder zip;
  zip.file("top/a/b.txt", "new", 0755);
  ASSERT_TRUE(unpack(zip).ok());
  EXPECT_EQ(readFile(in("a/b.txt")), "new");
  EXPECT_EQ(modeOf(in("a/b.txt")), 0755u);
  EXPECT_EQ(readFile(in("keep.txt")), "mine");
}

TEST_F(Unzip, FileWhereAFolderMustGo) {
  writeFile(in("a"), "a file");
  ZipBuilder zip;
  zip.file("top/a/b.txt", "b");
  // The error names the folder that could not be made, not the entry that needed it.
  EXPECT_EQ(unpack(zip).text(), "mkdir " + in("a") + ": Not a directory");
}

TEST_F(Unzip, BrokenArchives) {
  for (const testing::BrokenArchive& c : testing::brokenArchives("#!/bin/sh\n")) {
    TempDir t;
    writeFile(t / "broken.zip", c.zip);
    Error err = unzip(t / "broken.zip", t / "dest");
    // When the archive cannot be opened at all, the cause is prefixed with its path, as for the
    // missing file below; otherwise the cause is already the whole text.
    EXPECT_EQ(err.text(), c.wholeArchive ? "open " + (t / "broken.zip") + ": " + c.cause : c.cause) << c.what;
    if (c.wholeArchive) {
      EXPECT_FALSE(exists(t / "dest")) << c.what << ": nothing unpacked from an archive that does not open";
    }
  }
  EXPECT_EQ(unzip(tmp / "missing.zip", dest()).text(), "open " + (tmp / "missing.zip") + ": No such file");
}

TEST_F(Unzip, CrcMismatchIsAnError) {
  std::string bytes =
      ZipBuilder().stored().file("top/a.txt", "hello, checksum").file("top/b.txt", "b").bytes();
  size_t at = bytes.find("hello, checksum");
  ASSERT_NE(at, std::string::npos);
  // The body is stored uncompressed, so it can be found in the bytes and changed without touching
  // its length or the recorded CRC.
  bytes[at] = 'j';
  writeFile(tmp / "a.zip", bytes);
  Error err = unzip(tmp / "a.zip", dest());
  EXPECT_EQ(err.text(), "read top/a.txt: CRC error");
  EXPECT_FALSE(exists(in("b.txt")));
}

// A link that a setup left in the build folder (a game folder linked in rather than copied) is never
// written through: neither a folder on the way nor the file itself.
TEST_F(Unzip, NeverWritesThroughALinkOnTheDisk) {
  struct Case {
    std::string link, entry;
  } cases[] = {
      {"gamedata", "top/gamedata/demo.dat"},  // the folder on the way
      {"a/b", "top/a/b/c/demo.dat"},          // deeper down, after real folders
      {"readme", "top/readme"},               // the file itself
  };
  for (const Case& c : cases) {
    TempDir t;
    std::string outside = t / "game";
    writeFile(outside + "/demo.dat", "the user's own copy");
    // For the link at a/b, the entry's remaining path c/demo.dat exists behind the link too, so a
    // write through it would change this copy.
    writeFile(outside + "/c/demo.dat", "the user's own copy");
    std::filesystem::path link = t / ("dest/" + c.link);
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(c.link == "readme" ? outside + "/demo.dat" : outside, link);
    ZipBuilder().file("top/first", "1").file(c.entry, "overwritten").file("top/after", "2").write(t / "a.zip");
    Error err = unzip(t / "a.zip", t / "dest");
    EXPECT_EQ(err.text(), c.entry + ": a path through a link") << c.link;
    EXPECT_EQ(err.kind(), ErrorKind::disk) << c.link;
    EXPECT_EQ(err.innermost().text(), err.text()) << c.link;  // the whole text is the reason
    EXPECT_EQ(readFile(outside + "/demo.dat"), "the user's own copy") << c.link;
    EXPECT_EQ(readFile(outside + "/c/demo.dat"), "the user's own copy") << c.link;
    EXPECT_TRUE(exists(t / "dest/first")) << c.link;
    EXPECT_FALSE(exists(t / "dest/after")) << c.link;
  }
}

// Sets the uncompressed size that both headers of the archive's only entry declare.
std::string withDeclaredSize(std::string zip, uint32_t size) {
  // Writes the size in little-endian order, as zip headers hold it: 5000 is 0x1388 and becomes the
  // bytes 88 13 00 00.
  auto put = [&](size_t at) {
    for (int i = 0; i < 4; i++) zip[at + i] = char((size >> (8 * i)) & 0xFF);
  };
  // Takes the first match of each signature, so the archive must hold a single entry. The size
  // stands at offset 22 of the local header and 24 of the central one; both change together, or
  // the test would meet two headers that disagree.
  size_t local = zip.find(std::string("PK\x03\x04", 4)), central = zip.find(std::string("PK\x01\x02", 4));
  put(local + 22);
  put(central + 24);
  return zip;
}

TEST_F(Unzip, AnEntryNeverWritesMoreThanItsDeclaredSize) {
  // Deflated data that inflates far past what the headers say, and data shorter than they say.
  std::string big = ZipBuilder().file("top/bomb", std::string(4 << 20, 'z')).bytes();
  std::string small = ZipBuilder().file("top/short", std::string(1000, 's')).bytes();
  struct Case {
    std::string what, zip, entry;
    uint32_t declared;
  } cases[] = {
      {"more than declared", withDeclaredSize(big, 100), "top/bomb", 100},
      {"less than declared", withDeclaredSize(small, 5000), "top/short", 5000},
  };
  for (const Case& c : cases) {
    TempDir t;
    writeFile(t / "a.zip", c.zip);
    Error err = unzip(t / "a.zip", t / "dest");
    EXPECT_EQ(err.text(), c.entry + ": the archive's size for this file is wrong") << c.what;
    std::error_code ec;
    auto written = std::filesystem::file_size(t / ("dest/" + c.entry.substr(4)), ec);
    // On failure file_size returns the largest value, so this also fails when no file was left
    // behind.
    EXPECT_LE(written, c.declared) << c.what;
  }
}

TEST_F(Unzip, TooLittleFreeSpaceEndsItBeforeAnythingIsWritten) {
  // A thousand entries that share one small body and each claim nearly 4 GiB: some 4 TB in all.
  std::vector<testing::RawEntry> entries(1000);
  for (size_t i = 0; i < entries.size(); i++) {
    entries[i].name = "top/f" + std::to_string(i);
    entries[i].data = "x";
    // 1000 times 4294967040 bytes is 4294.97 GB, printed as 4295.0. The test relies on the
    // temporary folder having less than that free.
    entries[i].size = 0xFFFFFF00u;
    if (i > 0) entries[i].sharesDataWith = 0;
  }
  writeFile(tmp / "a.zip", testing::rawZip(entries));
  Error err = unzip(tmp / "a.zip", dest());
  EXPECT_THAT(err.text(), ::testing::MatchesRegex("Not enough free space in " + dest() +
                                                  ": 4295\\.0 GB needed, [0-9]+\\.[0-9] GB free\\."));
  EXPECT_EQ(err.kind(), ErrorKind::space);
  EXPECT_FALSE(exists(dest()));
}

TEST_F(Unzip, GitInsidesThatTheArchiveBringsAreSkipped) {
  ZipBuilder zip;
  zip.folder("top/.git/").file("top/.git/HEAD", "ref").file("top/sub/.git", "gitdir: x").file("top/kept", "k");
  ASSERT_TRUE(unpack(zip).ok());
  EXPECT_FALSE(exists(in(".git")));
  EXPECT_FALSE(exists(in("sub/.git")));
  EXPECT_EQ(readFile(in("kept")), "k");
}

TEST_F(Unzip, ACancelStopsItBetweenEntries) {
  // Set before the call, so not even the first entry may be written.
  std::atomic<bool> cancel{true};
  UnzipOptions o;
  o.cancel = &cancel;
  ZipBuilder().file("top/a", "a").write(tmp / "a.zip");
  Error err = unzip(tmp / "a.zip", dest(), o);
  EXPECT_EQ(err.text(), "cancelled");
  EXPECT_EQ(err.kind(), ErrorKind::cancelled);
  EXPECT_FALSE(exists(in("a")));
}

// Several threads give the same tree as one, and the error of the first failing entry in the archive's
// order, with every entry before it written.
TEST_F(Unzip, ThreadsShareTheEntriesAndReportTheFirstFailure) {
  // At 32 entries to a run, as shareOut hands them out, 600 entries make 19 runs, enough for four
  // threads to overlap. Entry 400 is in folder d8, since 400 / 50 = 8.
  const int count = 600;
  ZipBuilder good, bad;
  for (ZipBuilder* z : {&good, &bad}) z->stored();
  for (int i = 0; i < count; i++) {
    std::string name = "top/d" + std::to_string(i / 50) + "/f" + std::to_string(i);
    std::string body = "body of " + std::to_string(i) + std::string(size_t(i % 13) * 40, '.');
    good.file(name, body, i % 7 == 0 ? 0755 : 0644);
    bad.file(name, i == 400 ? "spoiled " + body : body);
  }
  for (unsigned threads : {1u, 4u}) {
    TempDir t;
    good.write(t / "a.zip");
    UnzipOptions o;
    o.threads = threads;
    ASSERT_TRUE(unzip(t / "a.zip", t / "dest", o).ok()) << threads;
    // A step of 37 shares no factor with 7 or 13, so the sample meets both modes and varied body
    // lengths.
    for (int i = 0; i < count; i += 37) {
      std::string rel = "d" + std::to_string(i / 50) + "/f" + std::to_string(i);
      EXPECT_EQ(readFile(t / ("dest/" + rel)),
                "body of " + std::to_string(i) + std::string(size_t(i % 13) * 40, '.'))
          << rel << " " << threads;
      EXPECT_EQ(modeOf(t / ("dest/" + rel)), i % 7 == 0 ? 0755u : 0644u) << rel << " " << threads;
    }

    // The spoiled entry's stored bytes are swapped for others of the same length behind its CRC.
    std::string bytes = bad.bytes();
    size_t at = bytes.find("spoiled body of 400");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'S';
    writeFile(t / "b.zip", bytes);
    Error err = unzip(t / "b.zip", t / "bad", o);
    EXPECT_EQ(err.text(), "read top/d8/f400: CRC error") << threads;
    EXPECT_EQ(err.kind(), ErrorKind::badArchive) << threads;
    // Entries after 400 are not checked, since other threads may already have written some of
    // them.
    for (int i = 0; i < 400; i++) {
      std::string rel = "d" + std::to_string(i / 50) + "/f" + std::to_string(i);
      ASSERT_TRUE(exists(t / ("bad/" + rel))) << rel << " " << threads;
    }

    // Two entries on one file, far apart: the later wins, as with one thread.
    std::vector<testing::RawEntry> twice;
    // The extra round, i == count, repeats the name of entry 0. planEntries sees both paths under
    // one hash and sets sameFile, which calls for a single extracting thread even when four are
    // asked for.
    for (int i = 0; i <= count; i++) {
      testing::RawEntry e;
      e.name = i < count ? "top/d" + std::to_string(i / 50) + "/f" + std::to_string(i) : "top/d0/f0";
      e.data = i < count ? "x" : "the later one";
      twice.push_back(e);
    }
    writeFile(t / "c.zip", testing::rawZip(twice));
    ASSERT_TRUE(unzip(t / "c.zip", t / "twice", o).ok()) << threads;
    EXPECT_EQ(readFile(t / "twice/d0/f0"), "the later one") << threads;
  }
}

}  // namespace
}  // namespace kiln::fetch
