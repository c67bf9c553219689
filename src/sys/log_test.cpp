/*
 * Points environment variables at temporary folders, calls note, logPath, rfc3339 or configDir,
 * and compares the file or text that comes out. The environment must be set before the call under
 * test, since logPath works its folder out anew on every call. The zone test also needs tzset
 * after each change of TZ, or the C library may go on using the zone it read earlier.
 */
#include "sys/log.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/files.h"
#include "sys/paths.h"

namespace kiln::sys {
namespace {

using kiln::testing::readFile;
using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;

TEST(Log, LineIsLocalTimeSpaceMessage) {
  TempDir home;
  ScopedEnv cfg(kiln::testing::kConfigVariable, home.path().c_str());
  note("start ./kiln v0.1.0 (abc)");
  note("two\nlines");
  EXPECT_EQ(logPath(), home / "kiln-launcher/launcher.log");
  std::string text = readFile(home / "kiln-launcher/launcher.log");
  // regex_match needs the whole text to fit, so this also shows that the second note was appended
  // after the first and that a newline inside a message is written as it is.
  std::regex shape(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) start \./kiln v0\.1\.0 \(abc\)\n)"
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) two\nlines\n)");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST(Log, ZoneOffsetForm) {
  // 365 days after the epoch is midnight UTC on 1 January 1971, so a zone behind UTC also changes
  // the day and the year.
  auto t = std::chrono::system_clock::from_time_t(86400 * 365);
  {
    ScopedEnv tz("TZ", "UTC");
    tzset();
    EXPECT_EQ(rfc3339(t), "1971-01-01T00:00:00Z");
  }
  {
    // POSIX zone texts count hours west of UTC as positive, so "-5:30" is ahead of UTC and prints
    // as "+05:30".
    ScopedEnv tz("TZ", "XST-5:30");
    tzset();
    EXPECT_EQ(rfc3339(t), "1971-01-01T05:30:00+05:30");
  }
  {
    ScopedEnv tz("TZ", "YST+3");
    tzset();
    EXPECT_EQ(rfc3339(t), "1970-12-31T21:00:00-03:00");
  }
  tzset();
}

TEST(Log, WithoutConfigFolderGoesToTemporaryFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "the XDG and HOME rules; the AppData rules are checked by the Windows branches' own tests";
#endif
  TempDir tmp;
  ScopedEnv cfg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  note("hello");
  EXPECT_EQ(logPath(), tmp / "kiln-launcher/launcher.log");
  EXPECT_NE(readFile(tmp / "kiln-launcher/launcher.log").find(" hello\n"), std::string::npos);
}

TEST(Log, UnwritableFolderDropsTheLine) {
  TempDir tmp;
  // A regular file takes the folder's name, so neither the folder nor the log inside it can be
  // created.
  kiln::testing::writeFile(tmp / "kiln-launcher", "a file where the folder should be");
  ScopedEnv cfg(kiln::testing::kConfigVariable, tmp.path().c_str());
  note("lost");  // must neither crash nor throw
  EXPECT_EQ(readFile(tmp / "kiln-launcher"), "a file where the folder should be");
}

TEST(Paths, ConfigFolderRules) {
#ifdef _WIN32
  GTEST_SKIP() << "the XDG and HOME rules; the AppData rules are checked by the Windows branches' own tests";
#endif
  TempDir tmp;
  {
    ScopedEnv cfg("XDG_CONFIG_HOME", "relative/path");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(configDir(), "");  // a relative XDG_CONFIG_HOME is not a configuration folder
  }
  {
    ScopedEnv cfg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(configDir(), "/home/u/.config");
    EXPECT_EQ(sys::home(), "/home/u");
  }
  {
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(sys::home(), ".");
  }
}

}  // namespace
}  // namespace kiln::sys
