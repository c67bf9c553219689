/*
 * These tests run the app's desktop actions against a temporary home and a PATH made of one folder
 * of fake tools. A test lays out launchers and tool answers, calls desktop, play or open on the
 * shared fixture's App, then compares the files, modes and message line that result. desktop and a
 * failing play have their outcome ready on return, while a started program and a failing open are
 * waited for by polling. The slug cases need no fixture and check the text rule that the entry
 * file names rest on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/desktop.h"
#include "support/files.h"
#include "support/process.h"

namespace kiln::app {
namespace {

using kiln::testing::exists;
using kiln::testing::readFile;
using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;
using kiln::testing::writeFile;


// Prints the file desktop-answer beside it and exits with the number in desktop-status (0 without one).
const char* fakeUserDir = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
d=$(dirname "$0")
[ "$1" = DESKTOP ] || exit 3
cat "$d/desktop-answer"
exit "$(cat "$d/desktop-status" 2>/dev/null || echo 0)"
)sh";

// Polls up to 3000 times, 10 ms apart, so about 30 seconds pass before it gives up. A true
// condition ends it at once, so the long bound costs time only in a failing test.
bool eventually(const std::function<bool()>& cond) {
  for (int i = 0; i < 3000; i++) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The mask keeps the permission, set-id and sticky bits and drops the file type. A failed stat
// gives -1, which no real mode equals, so a missing file fails the comparison.
int modeOf(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? int(s.st_mode & 07777) : -1;
}

// The member order matters: tmp comes first because the paths are built from it, and HOME and PATH
// are set before the App is constructed. Destruction runs the other way, so the App goes before
// the environment values and the folder it uses.
struct DesktopTest : ::testing::Test {
  TempDir tmp;
  std::string bin = tmp / "bin";
  std::string apps = tmp / "home/.local/share/applications";
  std::string desk = tmp / "home/Desktop";
  // The message after shortcuts made in both places.
  std::string made(const std::string& what) {
    return "Made " + what + " in the applications menu (" + apps + ") and on the desktop (" + desk + ").";
  }
  ScopedEnv home{"HOME", (tmp / "home").c_str()};
  // With only bin on the PATH, a tool a test has not put there cannot be found. The fake scripts
  // set a PATH of their own for the same reason, since they need cat and dirname.
  ScopedEnv path{"PATH", bin.c_str()};
  App a{nullptr};

  void SetUp() override {
    // The entry names expected below begin with the part after the slash, "zorbo-kiln-".
    testing::scene(a).manifest.Repo = "owner/zorbo-kiln";
    writeFile(bin + "/xdg-user-dir", fakeUserDir, 0755);
    writeFile(bin + "/desktop-answer", desk + "\n");
    // The folder has to exist, because a named desktop folder that is missing gets no entries.
    std::filesystem::create_directories(desk);
  }

  // desktop-file-validate's complaints about an entry; empty when it accepts it.
  static std::string complaints(const std::string& entry) {
    // The validator is run by its full path since the fixture's PATH does not reach it. Its output
    // counts even when it exits with 0, so a mere warning also makes the result non-empty.
    auto r = kiln::testing::runProgram("/usr/bin/desktop-file-validate", {entry}, {"PATH=/usr/bin:/bin"});
    return r.exitCode == 0 ? r.out + r.err : "exit " + std::to_string(r.exitCode) + ": " + r.out + r.err;
  }
};

TEST_F(DesktopTest, EntriesAreWrittenByTheDesktopEntryRules) {
  std::string b = tmp.path();
  // Name is the file name without its extension, and the slug of that ends the entry's file name;
  // "!!!" has an empty slug and gives "zorbo-kiln-.desktop". Exec is escaped twice, first as a
  // quoted argument and then as a string value: a quote becomes \\" and one backslash becomes
  // four, while % is doubled. Path is escaped only as a string, so there a backslash becomes two
  // and % stays single. A leading space in Name is written \s.
  struct Case {
    std::string launcher, file, text;
  } cases[] = {
      {b + "/my games/zorbo rodi/Zorbo Rodi (kiln).sh", "zorbo-kiln-zorbo-rodi-kiln.desktop",
       "[Desktop Entry]\nType=Application\nName=Zorbo Rodi (kiln)\n"
       "Exec=\"" +
           b +
           "/my games/zorbo rodi/Zorbo Rodi (kiln).sh\"\n"
           "Path=" +
           b + "/my games/zorbo rodi\nTerminal=false\n"},
      {b + "/it's \"q\" $HOME `x` 100%/go.sh", "zorbo-kiln-go.desktop",
       "[Desktop Entry]\nType=Application\nName=go\n"
       "Exec=\"" +
           b +
           "/it's \\\\\"q\\\\\" \\\\$HOME \\\\`x\\\\` 100%%/go.sh\"\n"
           "Path=" +
           b + "/it's \"q\" $HOME `x` 100%\nTerminal=false\n"},
      {b + "/back\\slash/ lead\ttab.command", "zorbo-kiln-lead-tab.desktop",
       "[Desktop Entry]\nType=Application\nName=\\slead\\ttab\n"
       "Exec=\"" +
           b +
           "/back\\\\\\\\slash/ lead\\ttab.command\"\n"
           "Path=" +
           b + "/back\\\\slash\nTerminal=false\n"},
      {b + "/two\nlines\r/!!!.sh", "zorbo-kiln-.desktop",
       "[Desktop Entry]\nType=Application\nName=!!!\n"
       "Exec=\"" +
           b +
           "/two\\nlines\\r/!!!.sh\"\n"
           "Path=" +
           b + "/two\\nlines\\r\nTerminal=false\n"},
      {b + "/plain/Makefile", "zorbo-kiln-makefile.desktop",
       "[Desktop Entry]\nType=Application\nName=Makefile\n"
       "Exec=\"" +
           b + "/plain/Makefile\"\nPath=" + b + "/plain\nTerminal=false\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.launcher);
    testing::scene(a).launchers = {c.launcher};
    a.desktop();
    EXPECT_EQ(a.message(), made("1 shortcut"));
    EXPECT_EQ(a.messageTone(), Tone::done);
    for (const std::string& folder : {apps, desk}) {
      EXPECT_EQ(readFile(folder + "/" + c.file), c.text);
      EXPECT_EQ(complaints(folder + "/" + c.file), "");
    }
  }
}

TEST_F(DesktopTest, LaunchersWithTheSameSlugShareOneEntryAndTheLaterWins) {
  // The first two both have the slug "zorbo-rodi", so three launchers make two entries and the
  // message counts entries. None of these files is created: making an entry does not need its
  // launcher to exist.
  testing::scene(a).launchers = {tmp / "b/Zorbo Rodi.sh", tmp / "b/zorbo_rodi.command", tmp / "b/Extra.sh"};
  a.desktop();
  EXPECT_EQ(a.message(), made("2 shortcuts"));
  for (const std::string& folder : {apps, desk}) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"zorbo-kiln-extra.desktop", "zorbo-kiln-zorbo-rodi.desktop"}));
    // The name with the underscore belongs to the second launcher, which shows that its text
    // replaced the first one's.
    EXPECT_NE(readFile(folder + "/zorbo-kiln-zorbo-rodi.desktop").find("Name=zorbo_rodi\n"),
              std::string::npos);
  }
}

// New entries and their folders get 0777 less the user's umask; an existing entry keeps its mode.
TEST_F(DesktopTest, NewEntriesFollowTheUmaskAndExistingOnesKeepTheirMode) {
  // The masks give 0755, 0700 and 0775 in turn.
  for (unsigned mask : {022u, 077u, 002u}) {
    kiln::testing::ScopedUmask scoped(mask);
    // Folders left from the round before would keep the mode of that round's mask, so they must be
    // made anew.
    std::filesystem::remove_all(tmp / "home/.local");
    // The chmod after this makes the mode exactly 0600, whatever the mask or an earlier round
    // left.
    writeFile(desk + "/zorbo-kiln-go.desktop", "old text", 0600);
    ::chmod((desk + "/zorbo-kiln-go.desktop").c_str(), 0600);
    testing::scene(a).launchers = {tmp / "b/go.sh"};
    a.desktop();
    EXPECT_EQ(modeOf(apps + "/zorbo-kiln-go.desktop"), int(0777 & ~mask)) << mask;
    EXPECT_EQ(modeOf(apps), int(0777 & ~mask)) << mask;
    EXPECT_EQ(modeOf(tmp / "home/.local/share"), int(0777 & ~mask)) << mask;
    EXPECT_EQ(modeOf(desk + "/zorbo-kiln-go.desktop"), 0600) << mask;
    // Only the mode is kept: the old text must be gone, and the new entry in the menu folder shows
    // what should stand there.
    EXPECT_EQ(readFile(desk + "/zorbo-kiln-go.desktop"), readFile(apps + "/zorbo-kiln-go.desktop"));
  }
}

TEST_F(DesktopTest, TheDesktopFolderIsUsedOnlyWhenTheSystemNamesOneThatExists) {
  // The failing case prints a folder that does exist, so only the exit status can be what rules it
  // out. The last case has spaces and an extra newline around the path, which must be trimmed
  // before the folder is looked up.
  struct Case {
    const char* what;
    bool tool;
    std::string answer;
    int status;
    bool used;
    std::string missing;  // why the message says none is on the desktop
  } cases[] = {
      {"no xdg-user-dir", false, "", 0, false, "the system names no desktop folder"},
      {"a missing folder", true, desk + "/gone\n", 0, false, "the desktop folder " + desk + "/gone does not exist"},
      {"a failing xdg-user-dir", true, desk + "\n", 1, false, "the system names no desktop folder"},
      {"nothing printed", true, "", 0, false, "the system names no desktop folder"},
      {"a folder with white space around", true, "  " + desk + " \n\n", 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both entries are removed first, so the checks for existence speak of this round only.
    std::filesystem::remove_all(apps);
    std::filesystem::remove(desk + "/zorbo-kiln-go.desktop");
    if (!c.tool) std::filesystem::remove(bin + "/xdg-user-dir");
    writeFile(bin + "/desktop-answer", c.answer);
    writeFile(bin + "/desktop-status", std::to_string(c.status));
    // Clearing the message keeps the text of an earlier round from satisfying the check.
    a.say(Tone::note, "");
    testing::scene(a).launchers = {tmp / "b/go.sh"};
    a.desktop();
    if (c.used) {
      EXPECT_EQ(a.message(), made("1 shortcut"));
    } else {
      EXPECT_EQ(a.message(), "Made 1 shortcut in the applications menu (" + apps + "); none is on the desktop: " +
                           c.missing + ".");
      EXPECT_EQ(a.messageTone(), Tone::warning);
    }
    EXPECT_TRUE(exists(apps + "/zorbo-kiln-go.desktop"));
    EXPECT_EQ(exists(desk + "/zorbo-kiln-go.desktop"), c.used);
    // The next round needs the tool again.
    if (!c.tool) writeFile(bin + "/xdg-user-dir", fakeUserDir, 0755);
  }
}

TEST_F(DesktopTest, AWriteFailureStopsAndKeepsWhatWasWritten) {
  // Opening a folder for writing fails for every user, root included, which a permission bit would
  // not ensure. The checks below then pin the order: each launcher goes to the menu and then to
  // the desktop, so a is in both places, b stops at the menu and c is never reached.
  std::filesystem::create_directories(apps + "/zorbo-kiln-b.desktop");  // a folder where the entry goes
  testing::scene(a).launchers = {tmp / "l/a.sh", tmp / "l/b.sh", tmp / "l/c.sh"};
  a.desktop();
  EXPECT_EQ(a.message(), "Could not make the shortcuts: open " + apps + "/zorbo-kiln-b.desktop: Is a directory");
  EXPECT_EQ(a.messageTone(), Tone::failure);
  EXPECT_TRUE(exists(apps + "/zorbo-kiln-a.desktop"));
  EXPECT_TRUE(exists(desk + "/zorbo-kiln-a.desktop"));
  EXPECT_FALSE(exists(desk + "/zorbo-kiln-b.desktop"));
  EXPECT_FALSE(exists(apps + "/zorbo-kiln-c.desktop"));
}

TEST_F(DesktopTest, PlayStartsTheLauncherInItsFolder) {
  std::string folder = tmp / "my games/zorbo rodi";
  writeFile(folder + "/run game.sh", "pwd >started\necho \"$#\" >>started\n");
  a.say(Tone::warning, "An earlier message.");
  a.play(folder + "/run game.sh");
  EXPECT_EQ(a.message(), "An earlier message.");
  // The script writes in two steps. After pwd the file holds the folder and a newline, size + 1
  // bytes, and after echo size + 3, so waiting for more than size + 2 means both lines are there.
  ASSERT_TRUE(eventually([&] { return readFile(folder + "/started").size() > folder.size() + 2; }));
  EXPECT_EQ(readFile(folder + "/started"), folder + "\n0\n");
}

TEST_F(DesktopTest, PlayReportsAStartFailure) {
  std::string launcher = tmp / "gone/run.sh";
  a.play(launcher);
  // rfind with position 0 looks only at the start, so this tests the prefix. No tick runs in
  // between: a start failure must be in the message when play returns.
  EXPECT_EQ(a.message().rfind("Could not start it: ", 0), 0u) << a.message();
  EXPECT_NE(a.message().find(tmp / "gone"), std::string::npos) << a.message();
}

// Records its argument count and arguments, one a line, in opened, and ends with the number in
// open-status (0 without one).
const char* fakeFailingOpen = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
d=$(dirname "$0")
{ echo $#; for a in "$@"; do printf '%s\n' "$a"; done; } >"$d/opened.part"
mv "$d/opened.part" "$d/opened"
exit "$(cat "$d/open-status" 2>/dev/null || echo 0)"
)sh";

TEST_F(DesktopTest, OpenHandsTheTargetOverAsOneArgument) {
  writeFile(bin + "/xdg-open", fakeFailingOpen, 0755);
  // A shell in between would split this path at the space and expand $x.
  std::string target = tmp / "build folder/it's \"here\" $x";
  a.say(Tone::warning, "An earlier message.");
  a.open(target, "the folder");
  // The script moves its finished record into place, so once "opened" exists it is complete.
  ASSERT_TRUE(eventually([&] { return exists(bin + "/opened"); }));
  EXPECT_EQ(readFile(bin + "/opened"), "1\n" + target + "\n");
  // Ticks after it has ended leave the message line alone.
  for (int i = 0; i < 20; i++) {
    a.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(a.message(), "An earlier message.");
}

// A failure reaches the message line on a later tick, in words: xdg-open's exit status, or why it could
// not start at all.
TEST_F(DesktopTest, OpenReportsAFailure) {
  struct Case {
    const char* status;  // nullptr: no xdg-open
    const char* what;
    std::string msg;
  } cases[] = {
      {"2", "the log", "Could not open the log: it does not exist."},
      {"3", "the folder", "Could not open the folder: no program to open it with was found."},
      {"4", "the page", "Could not open the page: the program that opens it failed."},
      {"9", "the log", "Could not open the log: xdg-open ended with exit status 9."},
      {nullptr, "the log", "Could not open the log: "},
  };
  for (const Case& c : cases) {
    // The tool is removed in each round and written back only for cases with a status, so the last
    // case finds none.
    std::filesystem::remove(bin + "/xdg-open");
    if (c.status) {
      writeFile(bin + "/xdg-open", fakeFailingOpen, 0755);
      writeFile(bin + "/open-status", c.status);
    }
    a.say(Tone::warning, "An earlier message.");
    a.open(tmp / "build.log", c.what);
    // The ticks are part of the condition because the failure is put in the message by Update.
    EXPECT_TRUE(eventually([&] {
      a.Update();
      return a.message() != "An earlier message.";
    })) << c.msg;
    // Only the beginning is compared, since the cause of a failed start is the system's wording;
    // that case must still name the program.
    EXPECT_EQ(a.message().substr(0, c.msg.size()), c.msg);
    if (!c.status) {
      EXPECT_NE(a.message().find("xdg-open"), std::string::npos) << a.message();
    }
  }
}

// Ä and ü are not ASCII, so "ÄRGER über 3" loses its first letter, and the space and ü together
// become one "-". The Kelvin sign shows that lower-casing comes before the ASCII test. Its literal
// is split because the e of "elvin" would otherwise be read as part of the hex escape.
TEST(Slug, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Zorbo Rodi (kiln)", "zorbo-rodi-kiln"},
      {"!!! ???", ""},
      {"", ""},
      {"--Zorbo__2--", "zorbo-2"},
      {"ÄRGER über 3", "rger-ber-3"},
      {"\xE2\x84\xAA"
       "elvin",
       "kelvin"},  // the Kelvin sign lower-cases to a plain k
      {"bad\xFF\xFEutf8", "bad-utf8"},
  };
  for (const Case& c : cases) EXPECT_EQ(slug(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kiln::app
