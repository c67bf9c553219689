// Archive names that a Windows file system reads otherwise, on both systems: Windows refuses them before
// anything is written, opens ".git" in more spellings and takes two names that differ in letter case for
// one file; other systems write all of them as they are. Each archive is unpacked both ways a build
// does: by unzip alone, and while it arrives and then by unzip's pass.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fetch/entry_names.h"
#include "fetch/stream.h"
#include "fetch/unzip.h"
#include "support/files.h"
#include "support/zipbuilder.h"
#include "sys/files.h"

namespace kiln::fetch {
namespace {

using kiln::testing::TempDir;
namespace fs = std::filesystem;
using kiln::testing::ZipBuilder;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A path of UTF-8 text, whatever the narrow code page of this program.
fs::path u8(const std::string& s) {
  return fs::path(std::u8string(s.begin(), s.end()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(u8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UnzipNames : public ::testing::TestWithParam<bool> {
 protected:
  // Unpacks zip into dest(), streamed first when the parameter says so.
  Error unpack(const ZipBuilder& zip) {
    const std::string path = tmp / "a.zip";
    zip.write(path);
    UnzipOptions o;
    o.notes = &notes;
    Streamed streamed;
    int fd = -1;
    if (GetParam()) {
      fd = sys::openFile(path, O_RDWR);  // as the download's own file is
      EXPECT_GE(fd, 0);
      Arriving in;
      in.opened(fd);
      in.grew(sys::fileSizeOf(fd).value_or(0));
      in.ended();
      streamEntries(in, dest(), nullptr, streamed);
      o.fd = fd;
      o.streamed = &streamed;
    }
    Error err = unzip(path, dest(), o);
    if (fd >= 0) (void)sys::closeFile(fd, path);
    return err;
  }
  std::string dest() const { return tmp / "dest"; }
  // Every file beneath dest(), relative to it with "/", sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(u8(dest()), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::u8string rel = it->path().lexically_relative(u8(dest())).generic_u8string();
      out.emplace_back(rel.begin(), rel.end());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir tmp;
  std::vector<std::string> notes;
};

TEST_P(UnzipNames, NamesWindowsCannotHoldAreRefusedThereBeforeAnythingIsWritten) {
  for (std::string bad : {"aux.txt", "nul.c", "a/COM1.log", "CON", "Lpt9.txt", "COM\xc2\xb2", "CONOUT$", "evil.",
                          "x ", "dir./f", "file.txt:stream", "C:x", "why?", "a|b", "tab\tname"}) {
    SCOPED_TRACE(bad);
    fs::remove_all(u8(dest()));
    ZipBuilder zip;
    zip.folder("top/").file("top/first.txt", "1").file("top/" + bad, "bad").file("top/last.txt", "2");
    Error err = unpack(zip);
    if (kWindows) {
      EXPECT_EQ(err.text(), "top/" + bad + ": a name that Windows cannot hold");
      EXPECT_EQ(err.kind(), ErrorKind::badName);
      EXPECT_EQ(files(), std::vector<std::string>{});
    } else {
      EXPECT_TRUE(err.ok()) << err.text();
      EXPECT_EQ(readFile(dest() + "/" + bad), "bad");
      EXPECT_EQ(files().size(), 3u);
    }
  }
}

TEST_P(UnzipNames, GitFolderInTheSpellingsThatOpenIt) {
  ZipBuilder zip;
  zip.file("top/.GIT/config", "a").file("top/.git./config", "b").file("top/sub/.Git /HEAD", "c")
      .file("top/kept.txt", "k");
  ASSERT_TRUE(unpack(zip).ok());
  if (kWindows) {
    EXPECT_EQ(files(), std::vector<std::string>{"kept.txt"});
    EXPECT_FALSE(fs::exists(u8(dest() + "/.git")));
  } else {
    EXPECT_EQ(files(), (std::vector<std::string>{".GIT/config", ".git./config", "kept.txt", "sub/.Git /HEAD"}));
  }
}

TEST_P(UnzipNames, NamesThatDifferOnlyInLetterCase) {
  ZipBuilder zip;
  zip.file("top/README.md", "first").file("top/readme.md", "second")
      .file("top/\xc3\x84rger.txt", "upper").file("top/\xc3\xa4rger.txt", "lower")  // Ärger, ärger
      .file("top/Other.txt", "o");
  ASSERT_TRUE(unpack(zip).ok());
  if (kWindows) {
    // One file each, under the first name, holding the later entry.
    EXPECT_EQ(files(), (std::vector<std::string>{"Other.txt", "README.md", "\xc3\x84rger.txt"}));
    EXPECT_EQ(readFile(dest() + "/README.md"), "second");
    EXPECT_EQ(readFile(dest() + "/\xc3\x84rger.txt"), "lower");
  } else {
    EXPECT_EQ(files(), (std::vector<std::string>{"Other.txt", "README.md", "readme.md", "\xc3\x84rger.txt",
                                                 "\xc3\xa4rger.txt"}));
    EXPECT_EQ(readFile(dest() + "/README.md"), "first");
  }
  EXPECT_EQ(notes, (std::vector<std::string>{casePairText("top/README.md", "top/readme.md"),
                                                    casePairText("top/\xc3\x84rger.txt", "top/\xc3\xa4rger.txt")}));
}

INSTANTIATE_TEST_SUITE_P(Unpacking, UnzipNames, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Streamed" : "ByThePass"; });

}  // namespace
}  // namespace kiln::fetch
