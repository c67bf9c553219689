/*
 * Runs fetch end to end against a fake code host, then looks at the returned error, the requests
 * the host saw, the build folder and the temporary folder. A test registers an archive for a
 * repository and reference, may attach a fault to its path, and calls fetchHere, which picks up
 * the host's address from the environment. The fixture gives each test its own folders and host,
 * while tests that loop over cases clear the build folder or use a fresh one wherever an earlier
 * case could leave files. The later tests cover the two sources of an entry's data: local headers
 * read while the archive arrives, and the central directory read afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "fetch/archive.h"
#include "support/checkouts.h"
#include "support/codehost.h"
#include "support/download_faults.h"
#include "support/files.h"
#include "support/rawzip.h"
#include "support/zipbuilder.h"

namespace kiln::fetch {
namespace {

using kiln::testing::CodeHost;
using kiln::testing::exists;
using kiln::testing::Fault;
using kiln::testing::readFile;
using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;
using kiln::testing::writeFile;
using kiln::testing::ZipBuilder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using ::testing::StartsWith;

// A fake code host and a private temporary folder, so that leftover "kiln-*.zip" files can be seen.
// fetch from the code host that the environment names (the test host sets it while it lives).
Result<Fetched> fetchHere(const std::string& repo, const std::string& ref, const std::string& dest,
                          FetchOptions options = {}) {
  const HostOptions env = fromEnvironment();
  // Only the three addresses are taken over, so a stall limit or a pause hook that a test has put
  // into options.hosts stays in force. The environment is read again on each call, which lets a
  // test point one call elsewhere with a ScopedEnv.
  options.hosts.web = env.web;
  options.hosts.api = env.api;
  options.hosts.raw = env.raw;
  return fetch(repo, ref, dest, options);
}

class Fetch : public ::testing::Test {
 protected:
  Fetch() : tmpEnv("TMPDIR", (tmp / "tmp").c_str()) { std::filesystem::create_directories(tmp / "tmp"); }

  // Lists whatever is in the private temporary folder, whatever its name. The build folder lies
  // beside it under tmp, not inside it, so unpacked files never show up here.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp / "tmp"))
      names.push_back(e.path().filename());
    return names;
  }
  std::string dest() const { return tmp / "build/name"; }

  // The order of these members matters: tmpEnv is built from tmp's path, so tmp must come first,
  // and as members are destroyed in reverse, TMPDIR is restored before the folder it names goes
  // away.
  TempDir tmp;
  testing::ScopedUmask mask{022};  // the modes the tests expect
  ScopedEnv tmpEnv;
  CodeHost host;
};

TEST_F(Fetch, DownloadsAndUnpacks) {
  host.archive("owner/name", "main",
               ZipBuilder().folder("name-main/").file("name-main/src/a.c", "int a;").bytes());
  ASSERT_TRUE(fetchHere("owner/name", "main", dest()).ok());
  EXPECT_EQ(readFile(dest() + "/src/a.c"), "int a;");
  EXPECT_THAT(host.requests(), ElementsAre("/owner/name/archive/main.zip"));
  EXPECT_THAT(leftovers(), IsEmpty());
}

// The archive is served under a second path only, so the file can arrive only if the redirect is
// followed.
TEST_F(Fetch, FollowsRedirects) {
  host.serve("/codeload/owner/name/zip/v1", ZipBuilder().file("top/a", "a").bytes());
  host.redirect("/owner/name/archive/v1.zip", "/codeload/owner/name/zip/v1");
  ASSERT_TRUE(fetchHere("owner/name", "v1", dest()).ok());
  EXPECT_EQ(readFile(dest() + "/a"), "a");
}

// The slash inside the reference stays a separator, while the space becomes %20 and the question
// mark %3F; an unescaped question mark would start a query and cut the path short.
TEST_F(Fetch, EscapesTheRepositoryAndReference) {
  host.archive("own er/name", "feature/x?y", ZipBuilder().file("top/a", "a").bytes());
  ASSERT_TRUE(fetchHere("own er/name", "feature/x?y", dest()).ok());
  EXPECT_THAT(host.requests(), ElementsAre("/own%20er/name/archive/feature/x%3Fy.zip"));
}

TEST_F(Fetch, AReferenceWithAnEmptyOrDotPartIsRefusedBeforeAnyRequest) {
  for (std::string ref : {"", "release//1.0", "../main", "v1/."}) {
    Error err = fetchHere("owner/name", ref, dest()).error();
    ASSERT_FALSE(err.ok()) << ref;
    EXPECT_EQ(err.text(), "\"" + ref + "\": a reference with an empty, \".\" or \"..\" part");
  }
  EXPECT_THAT(host.requests(), IsEmpty());
  EXPECT_FALSE(exists(dest()));
  EXPECT_THAT(leftovers(), IsEmpty());
}

// Both sides hold a file called mine with different text, so its content tells whether the archive
// was unpacked over the folder. The host's request list grows over the whole loop, hence the
// difference from the count taken before each call.
TEST_F(Fetch, AWorkingCopyIsLeftAlone) {
  host.archive("owner/name", "main", ZipBuilder().file("top/mine", "theirs").file("top/a", "a").bytes());
  for (const testing::Checkout& c : testing::checkouts()) {
    std::filesystem::remove_all(dest());
    writeFile(dest() + "/mine", "local");
    c.make(dest());
    size_t before = host.requests().size();
    Result<Fetched> got = fetchHere("owner/name", "main", dest());
    ASSERT_TRUE(got.ok()) << c.what;
    EXPECT_EQ(*got, c.workingCopy ? Fetched::workingCopy : Fetched::unpacked) << c.what;
    EXPECT_EQ(host.requests().size() - before, c.workingCopy ? 0u : 1u) << c.what;
    EXPECT_EQ(readFile(dest() + "/mine"), c.workingCopy ? "local" : "theirs") << c.what;
    EXPECT_EQ(exists(dest() + "/a"), !c.workingCopy) << c.what;
  }
}

TEST_F(Fetch, FaultsOfTheHost) {
  std::string path =
      host.archive("owner/name", "main", ZipBuilder().stored().file("top/a", std::string(1000, 'a')).bytes());
  for (const testing::DownloadFault& c : testing::downloadFaults()) {
    host.fault(path, c.fault);
    // Lives for one round of the loop, so an address set for one case is put back before the next.
    std::optional<ScopedEnv> elsewhere;
    if (!c.base.empty()) elsewhere.emplace("KILN_WEB_BASE", c.base.c_str());
    FetchOptions options;
    int reports = 0;
    options.progress = [&](int64_t, int64_t) { reports++; };
    std::vector<long> waits;
    // Stands in for the real waiting: Backoff hands each wait to this hook and sleeps no time
    // itself, so a minute of retries is recorded at once. Returning true means the wait ran its
    // course; false would end the retries.
    options.hosts.pause = [&](long ms) {
      waits.push_back(ms);
      return true;
    };
    Error err = fetchHere("owner/name", "main", dest(), options).error();
    // Both lists add up to the limit of 60 seconds. For 429 the first five waits make 31, so the
    // next, doubled to 32, is cut to the 29 left; after that nothing is left and Backoff gives up.
    // For 503, 30 waits of 2 seconds use up the same 60.
    if (c.fault.status == 429) {  // no Retry-After: 1, 2, 4... seconds, the last cut to the minute
      EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 29000})) << c.what;
    } else if (c.fault.status == 503) {  // its Retry-After, as long as the waits fit in the minute
      EXPECT_EQ(waits, std::vector<long>(30, 2000)) << c.what;
    } else {
      EXPECT_THAT(waits, IsEmpty()) << c.what;
    }
    // Three shapes of error: a status gives the exact text, a failure after the host answered may
    // carry further words behind the cause, and a failure without an answer must not begin with
    // "downloading" at all.
    if (c.fault.status != 0) {
      EXPECT_EQ(err.text(), "downloading owner/name: " + c.cause) << c.what;
    } else if (c.answered) {
      EXPECT_THAT(err.text(), StartsWith("downloading owner/name: " + c.cause)) << c.what;
    } else {
      EXPECT_FALSE(err.ok()) << c.what;
      EXPECT_THAT(err.text(), Not(StartsWith("downloading"))) << c.what;
      EXPECT_THAT(err.text(), HasSubstr(c.cause)) << c.what;
    }
    EXPECT_EQ(err.kind(), c.kind) << c.what;
    EXPECT_EQ(err.status(), c.fault.status) << c.what;
    if (c.fault.status != 0 || !c.answered) {
      EXPECT_EQ(reports, 0) << c.what << ": no body, no progress";
    }
    EXPECT_THAT(leftovers(), IsEmpty()) << c.what;
    EXPECT_FALSE(exists(dest())) << c.what;
  }
  // An empty Fault takes the last one off the path, and the reference asked for next was never
  // registered, so the 404 is the host's own answer.
  host.fault(path, Fault{});
  EXPECT_EQ(fetchHere("owner/name", "missing", dest()).error().text(), "downloading owner/name: 404 Not Found");
  EXPECT_FALSE(exists(dest()));
}

// Stored, not compressed: a run of 100000 equal letters would deflate to far less than the 5000
// bytes after which the host stops, and the body would then arrive whole.
TEST_F(Fetch, BodyThatBreaksOff) {
  std::string path = host.archive("owner/name", "main",
                                  ZipBuilder().stored().file("top/a", std::string(100000, 'a')).bytes());
  host.fault(path, Fault{.stopAfter = 5000});
  Error err = fetchHere("owner/name", "main", dest()).error();
  EXPECT_THAT(err.text(), StartsWith("downloading owner/name: "));
  EXPECT_EQ(err.kind(), ErrorKind::cutOff);
  ASSERT_NE(err.cause(), nullptr);
  EXPECT_THAT(leftovers(), IsEmpty());
  EXPECT_FALSE(exists(dest()));
}

// The transfer itself succeeds here, so the error comes from opening the temporary file as a zip
// and names that file, even though it is gone by the time fetch returns.
TEST_F(Fetch, ArchiveThatIsNoZip) {
  host.archive("owner/name", "main", "<html>not found</html>");
  Error err = fetchHere("owner/name", "main", dest()).error();
  EXPECT_THAT(err.text(), StartsWith("open " + (tmp / "tmp/kiln-")));
  EXPECT_THAT(err.text(), HasSubstr(".zip: "));
  EXPECT_EQ(err.kind(), ErrorKind::badArchive);
  EXPECT_THAT(leftovers(), IsEmpty());
}

// A failure does not undo what was unpacked before it: top/a precedes the bad entry and stays in
// the build folder.
TEST_F(Fetch, UnzipErrorsComeThrough) {
  host.archive("owner/name", "main", ZipBuilder().file("top/a", "a").file("top/../../x", "x").bytes());
  EXPECT_EQ(fetchHere("owner/name", "main", dest()).error().text(), "top/../../x: a path outside the folder");
  EXPECT_EQ(readFile(dest() + "/a"), "a");
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(Fetch, NoTemporaryFolder) {
  host.archive("owner/name", "main", ZipBuilder().file("top/a", "a").bytes());
  // Hides the fixture's TMPDIR until the end of the test with a folder that was never created.
  ScopedEnv gone("TMPDIR", (tmp / "gone").c_str());
  Error err = fetchHere("owner/name", "main", dest()).error();
  EXPECT_EQ(err.text(), "The temporary folder " + (tmp / "gone") + " does not exist.");
  EXPECT_EQ(err.kind(), ErrorKind::noFolder);
}

TEST_F(Fetch, ReportsProgress) {
  std::string bytes = ZipBuilder().stored().file("top/big", std::string(300000, 'b')).bytes();
  std::string path = host.archive("owner/name", "main", bytes);
  // Six pieces and a little more, 100 ms apart, stretch the transfer past half a second, long
  // enough for a report on the way besides the final one at up to four a second.
  host.fault(path, Fault{.trickleBytes = 50000, .trickleMs = 100});
  std::vector<std::pair<int64_t, int64_t>> reports;
  FetchOptions options;
  options.progress = [&](int64_t received, int64_t total) { reports.emplace_back(received, total); };
  ASSERT_TRUE(fetchHere("owner/name", "main", dest(), options).ok());
  ASSERT_GE(reports.size(), 2u);
  EXPECT_GT(reports.front().first, 0);
  for (size_t i = 1; i < reports.size(); i++) EXPECT_GE(reports[i].first, reports[i - 1].first);
  EXPECT_EQ(reports.back(), std::make_pair(int64_t(bytes.size()), int64_t(bytes.size())));
}

TEST_F(Fetch, CancelStopsASlowDownload) {
  std::string path = host.archive("owner/name", "main",
                                  ZipBuilder().stored().file("top/a", std::string(1 << 20, 'a')).bytes());
  // 1048576 bytes in pieces of 1000 every 200 ms take about 210 seconds, so the transfer cannot
  // finish before the cancel.
  host.fault(path, Fault{.trickleBytes = 1000, .trickleMs = 200});  // minutes for the whole body
  std::atomic<bool> cancel{false};
  std::promise<void> started;
  std::once_flag once;
  FetchOptions options;
  options.cancel = &cancel;
  options.progress = [&](int64_t received, int64_t) {
    // Progress is reported repeatedly, but a promise can be set only once; a second set_value
    // would throw on the fetching thread.
    if (received > 0) std::call_once(once, [&] { started.set_value(); });
  };
  auto result = std::async(std::launch::async, [&] { return fetchHere("owner/name", "main", dest(), options); });
  started.get_future().wait();
  // The body is on its way into the temporary file, which has no name left: a process that ends now,
  // however it ends, leaves nothing behind.
  EXPECT_THAT(leftovers(), IsEmpty());
  cancel = true;
  EXPECT_EQ(result.get().error().text(), "cancelled");
  EXPECT_THAT(leftovers(), IsEmpty());
  EXPECT_FALSE(exists(dest()));
}

TEST_F(Fetch, AStalledTransferFails) {
  std::string path = host.archive("owner/name", "main",
                                  ZipBuilder().stored().file("top/a", std::string(100000, 'a')).bytes());
  // The host sends 1000 bytes and then keeps the connection open in silence, which must be told
  // apart from a body that breaks off: the kind is stalled, not cutOff.
  host.fault(path, Fault{.stopAfter = 1000, .hang = true});
  FetchOptions options;
  options.hosts.stallSeconds = 2;
  Error err = fetchHere("owner/name", "main", dest(), options).error();
  EXPECT_EQ(err.text(), "downloading owner/name: less than 1 KB a second for 2 seconds");
  EXPECT_EQ(err.kind(), ErrorKind::stalled);
  EXPECT_THAT(leftovers(), IsEmpty());
}

// A null value stands for the variable being unset. Zero, negative numbers, trailing letters as in
// "7s" and empty text all fall back to 60 instead of being read in part.
TEST(StallLimit, SixtySecondsUnlessTheEnvironmentSetsAWholePositiveNumber) {
  struct Case {
    const char* value;
    long seconds;
  } cases[] = {{nullptr, 60}, {"5", 5}, {"1", 1}, {"0", 60}, {"-3", 60}, {"7s", 60}, {"", 60}, {"x", 60}};
  for (const Case& c : cases) {
    ScopedEnv env("KILN_STALL_SECONDS", c.value);
    EXPECT_EQ(fromEnvironment().stallSeconds, c.seconds) << (c.value ? c.value : "unset");
    EXPECT_EQ(FetchOptions{}.hosts.stallSeconds, 60) << "the environment is read only when asked";
  }
}

// The mask keeps the nine read, write and execute bits. A missing file has unknown permissions,
// which come out as 0777, a value no test here expects.
unsigned permsOf(const std::string& path) {
  return unsigned(std::filesystem::status(path).permissions()) & 0777;
}

// Entries are written while the archive still arrives; the pass over the central directory afterwards
// gives them their modes and removes what was a link.
TEST_F(Fetch, UnpacksWhileTheArchiveArrives) {
  std::string bytes = ZipBuilder()
                          .folder("top/")
                          .file("top/a.c", "int a;")
                          .file("top/tool", "#!/bin/sh\n", 0755)
                          .symlink("top/link", "a.c")
                          .stored()
                          .file("top/big", std::string(300000, 'b'))
                          .unixFolder("top/x")  // a folder that only the central directory shows
                          .file("top/x/y", "y")
                          .bytes();
  std::string path = host.archive("owner/name", "main", bytes);
  host.fault(path, Fault{.trickleBytes = 50000, .trickleMs = 100});
  bool earlyFile = false;
  FetchOptions options;
  // While the big file still arrives, the small ones before it appear (the callback holds the download
  // up, not the unpacking).
  options.progress = [&](int64_t received, int64_t total) {
    // Waits at most 250 times 20 ms, five seconds, for the two small files. The check that
    // received is below total leaves out the final report, when files could be there merely
    // because the download is over.
    for (int i = 0; received < total && !earlyFile && i < 250; i++) {
      earlyFile = exists(dest() + "/a.c") && exists(dest() + "/tool");
      if (!earlyFile) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  ASSERT_TRUE(fetchHere("owner/name", "main", dest(), options).ok());
  EXPECT_TRUE(earlyFile);
  EXPECT_EQ(readFile(dest() + "/a.c"), "int a;");
  EXPECT_EQ(readFile(dest() + "/big"), std::string(300000, 'b'));
  EXPECT_EQ(readFile(dest() + "/x/y"), "y");
  // symlink_status looks at the path itself without following it, so a link left behind would be
  // seen whatever it points to.
  EXPECT_EQ(std::filesystem::symlink_status(dest() + "/link").type(), std::filesystem::file_type::not_found);
#ifndef _WIN32
  EXPECT_EQ(permsOf(dest() + "/tool"), 0755u);
  EXPECT_EQ(permsOf(dest() + "/a.c"), 0644u);
#endif
  EXPECT_THAT(leftovers(), IsEmpty());
}

// A link entry looks like a file until the central directory says otherwise: a file that is already
// in the build folder at its path (the user's own) is never written over while the archive arrives.
TEST_F(Fetch, AFileWhereTheArchiveHasALinkIsLeftAsItIs) {
  writeFile(dest() + "/saves/slot1", "the user's own save");
  std::string bytes = ZipBuilder()
                          .folder("top/")
                          .folder("top/saves/")
                          .symlink("top/saves/slot1", "../elsewhere")
                          .stored()
                          .file("top/big", std::string(200000, 'b'))
                          .bytes();
  std::string path = host.archive("owner/name", "main", bytes);
  // The big entry follows the link, so its 200000 bytes delay the central directory: the link's
  // local header is read while nothing yet says that it is a link.
  host.fault(path, Fault{.trickleBytes = 50000, .trickleMs = 50});
  ASSERT_TRUE(fetchHere("owner/name", "main", dest()).ok());
  EXPECT_EQ(readFile(dest() + "/saves/slot1"), "the user's own save");
  EXPECT_EQ(readFile(dest() + "/big"), std::string(200000, 'b'));
}

// What the reading of local headers leaves (here from a second entry on one file on), and an archive
// whose central directory is left to libzip (bytes after its end record), come out as unzip makes them.
TEST_F(Fetch, TheCentralDirectoryPassExtractsWhatTheStreamLeft) {
  // In the default mode 0100644, the leading 0100000 marks a regular file and the low nine bits
  // are its permissions.
  auto entry = [](std::string name, std::string data, unsigned mode = 0100644) {
    testing::RawEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.mode = mode;
    return e;
  };
  const std::string twice =
      testing::rawZip({entry("top/a", "the first one"), entry("top/b", "b", 0100755),
                       entry("top/a", "the later one"), entry("top/c", "c", 0100755)});
  // In the first case the later of the two entries must win, and top/c lies behind the repeat. In
  // the second, the four bytes of "junk" mean that the end record and its comment no longer reach
  // the end of the file, so readCentralDirectory returns nothing.
  struct Case {
    std::string what, bytes, a;
  } cases[] = {
      {"an entry on one file twice", twice, "the later one"},
      {"bytes after the end record",
       testing::rawZip({entry("top/a", "a"), entry("top/b", "b", 0100755), entry("top/c", "c", 0100755)}) +
           "junk",
       "a"},
  };
  for (const Case& c : cases) {
    // A folder for each case, as files unpacked by the first would otherwise satisfy the checks of
    // the second.
    TempDir t;
    host.archive("owner/name", "main", c.bytes);
    ASSERT_TRUE(fetchHere("owner/name", "main", t / "dest").ok()) << c.what;
    EXPECT_EQ(readFile(t / "dest/a"), c.a) << c.what;
    EXPECT_EQ(readFile(t / "dest/b"), "b") << c.what;
    EXPECT_EQ(readFile(t / "dest/c"), "c") << c.what;
#ifndef _WIN32
    EXPECT_EQ(permsOf(t / "dest/a"), 0644u) << c.what;
    EXPECT_EQ(permsOf(t / "dest/b"), 0755u) << c.what;
    EXPECT_EQ(permsOf(t / "dest/c"), 0755u) << c.what;
#endif
  }
}

// The modes of many streamed files are given on several threads, each file its own.
TEST_F(Fetch, ManyStreamedFilesGetTheirModes) {
  std::vector<testing::RawEntry> entries(900);
  for (size_t i = 0; i < entries.size(); i++) {
    // Forty files to a folder make 23 folders for 900 entries. Entry 41, for example, is
    // top/d1/f41 with the text "41", and as 41 % 3 is 2 its mode is 0700.
    entries[i].name = "top/d" + std::to_string(i / 40) + "/f" + std::to_string(i);
    entries[i].data = std::to_string(i);
    entries[i].mode = i % 3 == 0 ? 0100644 : i % 3 == 1 ? 0100755 : 0100700;
  }
  host.archive("owner/name", "main", testing::rawZip(entries));
  ASSERT_TRUE(fetchHere("owner/name", "main", dest()).ok());
#ifndef _WIN32
  for (size_t i = 0; i < entries.size(); i++) {
    std::string path = dest() + "/d" + std::to_string(i / 40) + "/f" + std::to_string(i);
    ASSERT_EQ(readFile(path), std::to_string(i)) << path;
    // A mode of 0700 comes out as 0744: read permission for group and others is added, while 0644
    // and 0755 stay as they are.
    EXPECT_EQ(permsOf(path), i % 3 == 0 ? 0644u : i % 3 == 1 ? 0755u : 0744u) << path;
  }
#endif
}

// A local header that tells another story than the central directory ends the fetch, whichever was
// written from it.
TEST_F(Fetch, LocalHeadersThatDisagreeWithTheCentralDirectoryFailIt) {
  const std::string good = ZipBuilder().stored().file("top/a", "first").file("top/b", "second").bytes();
  struct Case {
    std::string what;
    // Counted from the header's signature: the CRC is at 14, the compressed size at 18, and the
    // name begins at 30, after the fixed part.
    size_t field;  // offset in the second local header
    std::string error;
  } cases[] = {
      {"name", 30, "top/c: the archive's local header and central directory disagree"},  // top/b -> top/c
      {"crc", 14, "top/b: the archive's local header and central directory disagree"},
      {"size", 18, "top/b: the archive's local header and central directory disagree"},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    // Starting at 4 skips the first entry's signature at the start of the archive, so the match is
    // the header of top/b.
    size_t second = bytes.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    if (c.what == "name") {
      // Four bytes into "top/b" is its last letter. The error then names top/c, the name in the
      // local header, not the one in the central directory.
      bytes[second + c.field + 4] = 'c';
    } else {
      // Flipping the lowest bit always changes the value, whatever it was; a size of 6 would read
      // 7.
      bytes[second + c.field] = char(bytes[second + c.field] ^ 0x01);
    }
    TempDir t;
    host.archive("owner/name", "main", bytes);
    EXPECT_EQ(fetchHere("owner/name", "main", t / "dest").error().text(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace kiln::fetch
