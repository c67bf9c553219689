// Hostile source archives, each served by the loopback code host and fetched by a real build run: every
// entry stays inside its folder or the whole download is refused with the entry named, nothing lands
// outside, the temporary archive goes, and the program carries on.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "run_fixture.h"
#include "support/broken_archives.h"
#include "support/checkouts.h"
#include "support/rawzip.h"

namespace kiln {
namespace {

using testing::rawFile;
using testing::rawLyingSize;
using testing::RawEntry;
using testing::rawZip;
using testing::ZipBuilder;

const std::string downloadReason =
    "Could not download quillon/demo-kiln. What the code host sent is not a sound archive.";

// Whether p is base, lies under it, or is one of the folders leading to it.
bool onPath(const std::string& p, const std::string& base) {
  return p == base || p.rfind(base + "/", 0) == 0 || base.rfind(p + "/", 0) == 0;
}

RawEntry sharing(std::string name, size_t with) {
  RawEntry e = rawFile(std::move(name), "");
  e.sharesDataWith = with;
  return e;
}

struct Hostile : testing::RunFixture {
  // Serves the archive, builds, and checks what every case shares: no temporary file, and nothing new
  // outside the folders the run may write (the project's folder, the logs, the build folder's lock, the
  // state and diagnostics).
  void run(const std::string& zipBytes, const std::string& what) {
    serveArchive(zipBytes);
    std::set<std::string> before = testing::treeOf(home.path());
    buildAndWait(demo());
    for (const std::string& p : testing::treeOf(home.path())) {
      if (before.count(p)) continue;
      bool allowed = onPath(p, dest) || onPath(p, root + "/logs") || p == root + "/.kiln-lock" ||
                     onPath(p, home / ".config/kiln-launcher");
      EXPECT_TRUE(allowed) << what << ": written outside the project folder: " << p;
    }
    EXPECT_EQ(tmpLeftovers(), std::vector<std::string>{}) << what;
  }

  // The download was refused: the fail screen with the download reason, the cause in the console.
  void expectRefused(const std::string& cause, const std::string& what) {
    EXPECT_EQ(a.page(), app::Page::fail) << what;
    EXPECT_EQ(reason(), downloadReason) << what;
    EXPECT_NE(console().find(cause), std::string::npos) << what << "\n" << console();
    EXPECT_FALSE(testing::exists(dest + "/Demo.sh")) << what << ": the setup ran";
  }
};

TEST_F(Hostile, EntriesLeavingTheFolderAreRefusedAndNothingAfterThemIsUnpacked) {
  for (std::string name : {"top/../x", "top/../../x", "top/a/../../x", "top/./", "top/a/../.."}) {
    std::string zip = ZipBuilder()
                          .file("top/before.txt", "kept")
                          .file(name, "escaped")
                          .file("top/setup.sh", goodSetup, 0755)
                          .bytes();
    run(zip, name);
    expectRefused(name + ": a path outside the folder", name);
    EXPECT_EQ(testing::readFile(dest + "/before.txt"), "kept") << name;
    EXPECT_FALSE(testing::exists(dest + "/setup.sh")) << name;
    EXPECT_FALSE(testing::exists(root + "/x")) << name;
    EXPECT_FALSE(testing::exists(home / "x")) << name;
  }
}

TEST_F(Hostile, ASiblingFolderWithTheSamePrefixIsOutside) {
  // The second source unpacks into x/dest; its entry reaches x/destx, which shares the prefix.
  serveProject(goodSetup);
  host.archive("quillon/tool", "r1", ZipBuilder().file("tool-r1/../destx/evil", "escaped").bytes());
  manifest::Manifest m = demo();
  m.Sources = {{"quillon/tool", "r1", "x/dest"}};
  buildAndWait(m);
  EXPECT_EQ(a.page(), app::Page::fail);
  EXPECT_EQ(reason(), "Could not download quillon/tool. What the code host sent is not a sound archive.");
  EXPECT_NE(console().find("tool-r1/../destx/evil: a path outside the folder"), std::string::npos)
      << console();
  EXPECT_FALSE(testing::exists(root + "/x/destx"));
  EXPECT_EQ(tmpLeftovers(), std::vector<std::string>{});
}

TEST_F(Hostile, NamesThatOnlyLookAbsoluteOrDottedStayInside) {
  // The archive's top folder is dropped whatever it is called, even an empty one: "/name" and "//name"
  // land in the project folder. Backslashes are plain name characters here; a name without "/" is
  // skipped like every entry outside the top folder.
  std::string unique = "kiln-hostile-" + std::to_string(getpid());
  std::string zip = ZipBuilder()
                        .file("/" + unique, "one")
                        .file("//" + unique + "-2", "two")
                        .file("top/..\\..\\evil", "three")
                        .file("top\\..\\..\\evil2", "four")
                        .file("top/setup.sh", goodSetup, 0755)
                        .bytes();
  run(zip, "absolute-looking and backslash names");
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << console();
  EXPECT_EQ(testing::readFile(dest + "/" + unique), "one");
  EXPECT_EQ(testing::readFile(dest + "/" + unique + "-2"), "two");
  EXPECT_EQ(testing::readFile(dest + "/..\\..\\evil"), "three");
  EXPECT_FALSE(testing::exists("/" + unique));
  EXPECT_FALSE(testing::exists("/" + unique + "-2"));
  EXPECT_FALSE(testing::exists(root + "/evil2"));
}

TEST_F(Hostile, AFileThroughASymbolicLinkEntryLandsInARealFolder) {
  std::string outside = home / "outside";
  testing::writeFile(outside + "/.keep", "");
  std::string zip = ZipBuilder()
                        .symlink("top/link", outside)
                        .symlink("top/up", "../../..")
                        .file("top/link/evil", "through the link")
                        .file("top/up/evil2", "through the other link")
                        .file("top/setup.sh", goodSetup, 0755)
                        .bytes();
  run(zip, "symbolic links");
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << console();
  EXPECT_FALSE(std::filesystem::is_symlink(dest + "/link"));
  EXPECT_EQ(testing::readFile(dest + "/link/evil"), "through the link");
  EXPECT_EQ(testing::readFile(dest + "/up/evil2"), "through the other link");
  EXPECT_EQ(testing::treeOf(outside), std::set<std::string>{outside + "/.keep"});
}

TEST_F(Hostile, BrokenArchivesAreRefused) {
  for (const testing::BrokenArchive& c : testing::brokenArchives(goodSetup)) {
    run(c.zip, c.what);
    expectRefused(c.cause, c.what);
    // The download's file, which has no name left by now, is what could not be opened.
    if (c.wholeArchive) {
      EXPECT_NE(console().find("open " + home / "tmp/kiln-"), std::string::npos) << c.what << "\n" << console();
    }
  }
}

TEST_F(Hostile, ANameOfThirtyThousandFoldersFailsWithoutACrash) {
  // The longest name a zip entry can have, nearly all of it folders: they are made one by one until the
  // path is longer than the system allows.
  std::string name = "top/";
  for (int i = 0; i < 32000; i++) name += "a/";
  run(rawZip({rawFile(name + "f", "deep"), rawFile("top/setup.sh", goodSetup, 0100755)}), "a deep name");
  expectRefused(": File name too long", "a deep name");
}

TEST_F(Hostile, DuplicateAndOverlappingEntriesWriteOnlyInsideTheFolder) {
  // Two entries of one name: the later one's bytes win. Two central entries sharing one entry's data:
  // both files get those bytes. Neither writes anywhere else.
  std::string zip = rawZip({
      rawFile("top/dup", "first"),
      rawFile("top/dup", "second"),
      rawFile("top/shared", "the same bytes"),
      sharing("top/alias", 2),
      rawFile("top/setup.sh", goodSetup, 0100755),
  });
  run(zip, "duplicates and overlaps");
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << console();
  EXPECT_EQ(testing::readFile(dest + "/dup"), "second");
  EXPECT_EQ(testing::readFile(dest + "/shared"), "the same bytes");
  EXPECT_EQ(testing::readFile(dest + "/alias"), "the same bytes");
}

TEST_F(Hostile, TheProgramCarriesOnAfterARefusedArchive) {
  run(ZipBuilder().file("top/../../escape", "x").bytes(), "escape");
  expectRefused("top/../../escape: a path outside the folder", "escape");
  serveProject(goodSetup);
  a.build();
  waitForOutcome();
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << console();
}

TEST_F(Hostile, ALinkThatTheSetupLeftInTheBuildFolderIsNeverWrittenThrough) {
  // A setup that linked the user's game folder into the build instead of copying it.
  testing::writeFile(dest + "/.keep", "");
  std::filesystem::create_symlink(gameDir, dest + "/gamedata");
  run(ZipBuilder()
          .file("demo-kiln-main/gamedata/demo.dat", "overwritten")
          .file("demo-kiln-main/setup.sh", goodSetup, 0755)
          .bytes(),
      "a link on the disk");
  EXPECT_EQ(testing::readFile(gameDir + "/demo.dat"), "the user's own copy");
  EXPECT_EQ(a.page(), app::Page::fail);
  EXPECT_EQ(reason(),
            "Could not unpack quillon/demo-kiln: demo-kiln-main/gamedata/demo.dat: a path through a link.");
  EXPECT_NE(console().find("demo-kiln-main/gamedata/demo.dat: a path through a link"), std::string::npos);
}

// Unpacking starts while the archive arrives, so the entries ahead of the first that passes the free
// space (the setup here) may be written; none of those that do not fit is.
TEST_F(Hostile, ASizeTheDiskCannotHoldEndsTheRunBeforeItIsWritten) {
  std::vector<RawEntry> entries = {rawFile("top/setup.sh", goodSetup, 0100755)};
  for (int i = 0; i < 1000; i++) {
    entries.push_back(rawLyingSize("top/f" + std::to_string(i), "x", 0xFFFFFF00u));
    entries.back().sharesDataWith = 1;
  }
  entries[1].sharesDataWith.reset();
  run(rawZip(entries), "declared sizes past the free space");
  EXPECT_EQ(a.page(), app::Page::fail);
  EXPECT_EQ(reason().rfind("Not enough free space in " + dest + ": 4295.0 GB needed, ", 0), 0u) << reason();
  for (int i = 0; i < 1000; i += 99) EXPECT_FALSE(testing::exists(dest + "/f" + std::to_string(i))) << i;
}

TEST_F(Hostile, AGitFolderThatTheArchiveBringsIsNoWorkingCopy) {
  std::string zip = ZipBuilder()
                        .folder("demo-kiln-main/.git/")
                        .file("demo-kiln-main/.git/HEAD", "ref: refs/heads/main")
                        .file("demo-kiln-main/setup.sh", goodSetup, 0755)
                        .bytes();
  serveArchive(zip);
  buildAndWait(demo());
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << console();
  EXPECT_FALSE(testing::exists(dest + "/.git"));
  // The next build downloads the source again instead of taking it for the user's clone.
  std::filesystem::remove(dest + "/Demo.sh");
  a.build();
  waitForOutcome();
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << console();
  EXPECT_EQ(host.requestsFor("/quillon/demo-kiln/archive/" + app::commit() + ".zip"), 2);
}

// Two names that Windows takes for one file are two files here, and the log says so as it does there.
TEST_F(Hostile, NamesThatDifferOnlyInLetterCaseAreNamedInTheLog) {
  serveArchive(ZipBuilder()
                   .file("demo-kiln-main/setup.sh", goodSetup, 0755)
                   .file("demo-kiln-main/docs/README.md", "first")
                   .file("demo-kiln-main/docs/readme.md", "later")
                   .bytes());
  buildAndWait(demo());
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << console();
  EXPECT_EQ(testing::readFile(dest + "/docs/README.md"), "first");
  EXPECT_EQ(testing::readFile(dest + "/docs/readme.md"), "later");
  EXPECT_NE(log().find("demo-kiln-main/docs/README.md and demo-kiln-main/docs/readme.md differ only in letter case: "
                       "one file on Windows, which keeps the later\n"),
            std::string::npos)
      << log();
}

// The project's own folder and a second source's, each holding what the table gives: a working copy
// is left as it is with a line in the console and the log; anything else is downloaded over.
TEST_F(Hostile, AWorkingCopyOfTheUsersIsLeftAsItIsWithALine) {
  struct Source {
    std::string repo, dir, archive;
  } sources[] = {
      {"quillon/demo-kiln", dest, "/quillon/demo-kiln/archive/" + app::commit() + ".zip"},
      {"quillon/quarry", root + "/quarry", "/quillon/quarry/archive/r1.zip"},
  };
  serveArchive(ZipBuilder().file("demo-kiln-main/setup.sh", goodSetup, 0755).file("demo-kiln-main/mine", "theirs").bytes());
  host.archive("quillon/quarry", "r1", ZipBuilder().file("quarry-r1/mine", "theirs").bytes());
  manifest::Manifest m = demo();
  m.Sources = {{"quillon/quarry", "r1", "quarry"}};
  for (const testing::Checkout& c : testing::checkouts()) {
    std::filesystem::remove_all(root);
    for (const Source& s : sources) {
      testing::writeFile(s.dir + "/mine", "local");
      c.make(s.dir);
    }
    testing::writeFile(dest + "/setup.sh", goodSetup, 0755);
    std::vector<int> before;
    for (const Source& s : sources) before.push_back(host.requestsFor(s.archive));
    buildAndWait(m);
    EXPECT_EQ(a.page(), app::Page::done) << c.what << ": " << reason() << "\n" << console();
    EXPECT_NE(log().find("Downloading quillon/quarry (r1)\n"), std::string::npos) << c.what << "\n" << log();
    for (size_t i = 0; i < std::size(sources); i++) {
      const Source& s = sources[i];
      const std::string line = s.repo + ": a git working copy, left as it is\n";
      EXPECT_EQ(console().find(line) != std::string::npos, c.workingCopy) << c.what << ", " << s.repo << "\n" << console();
      EXPECT_EQ(log().find(line) != std::string::npos, c.workingCopy) << c.what << ", " << s.repo << "\n" << log();
      EXPECT_EQ(host.requestsFor(s.archive) - before[i], c.workingCopy ? 0 : 1) << c.what << ", " << s.repo;
      EXPECT_EQ(testing::readFile(s.dir + "/mine"), c.workingCopy ? "local" : "theirs") << c.what << ", " << s.repo;
    }
  }
}

// A build root whose file system is full (a small file system mounted over it: needs the right to
// mount, and is skipped without it).
TEST_F(Hostile, AFullDiskIsNamedAsTheCauseNotTheInternet) {
  std::filesystem::create_directories(root);
  if (::getuid() != 0 || std::system(("mount -t tmpfs -o size=1m,nr_inodes=8 tmpfs '" + root + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { (void)std::system(("umount '" + at + "'").c_str()); }
  } unmount{root};
  ZipBuilder zip;
  for (int i = 0; i < 20; i++) zip.file("demo-kiln-main/f" + std::to_string(i), "x");
  serveArchive(zip.file("demo-kiln-main/setup.sh", goodSetup, 0755).bytes());
  buildAndWait(demo());
  EXPECT_EQ(a.page(), app::Page::fail);
  EXPECT_EQ(reason(), "Could not unpack quillon/demo-kiln: No space left on device.") << console();
}

}  // namespace
}  // namespace kiln
