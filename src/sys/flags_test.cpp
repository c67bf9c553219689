/*
 * Checks the parser from outside, through the variables it fills and the outcome it returns. The
 * table tests send each command line through one helper, which registers the same three flags on
 * fresh variables, so no case sees another's values. The usage text is compared in full once, and
 * elsewhere only by the part that matters.
 */
#include "sys/flags.h"

#include <gtest/gtest.h>

namespace kiln::sys {
namespace {

struct Parsed {
  FlagSet::Outcome outcome;
  std::string shots;
  bool build = false;
  bool all = false;
};

// The flags point into p, so p has to be there before they are registered and until parse is done.
Parsed parseWith(std::vector<std::string> args, bool allDefault = false) {
  Parsed p;
  // Set before boolFlag, which reads the default from the variable.
  p.all = allDefault;
  FlagSet fs("kiln");
  fs.stringFlag(&p.shots, "shots", "render each screen into this folder as a PNG, then quit");
  fs.boolFlag(&p.build, "build", "start building at once (the game found or chosen before)");
  fs.boolFlag(&p.all, "all", "the all-games launcher: open on the list of games");
  p.outcome = fs.parse(args);
  return p;
}

TEST(Flags, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    std::string shots;
    bool build, all;
  } cases[] = {
      {{}, "", false, false},
      {{"-shots", "out"}, "out", false, false},
      {{"-shots=out"}, "out", false, false},
      {{"--shots", "out"}, "out", false, false},
      {{"-shots="}, "", false, false},
      {{"-shots", "-build"}, "-build", false, false},  // a string flag takes the next argument as it is
      {{"-build"}, "", true, false},
      {{"-build=true", "-all=1"}, "", true, true},
      {{"-build=false"}, "", false, false},
      {{"-all=F"}, "", false, false},
      {{"-build", "later", "-all"}, "", true, false},  // parsing stops at the first non-flag
      {{"-build", "--", "-all"}, "", true, false},     // "--" ends the flags
      {{"-", "-build"}, "", false, false},             // a lone dash is a non-flag
  };
  for (const Case& c : cases) {
    Parsed p = parseWith(c.args);
    // Names the failing case, as the loop runs them all under one line number.
    std::string what = ::testing::PrintToString(c.args);
    EXPECT_TRUE(p.outcome.proceed) << what;
    EXPECT_EQ(p.shots, c.shots) << what;
    EXPECT_EQ(p.build, c.build) << what;
    EXPECT_EQ(p.all, c.all) << what;
  }
}

// Each way to fail must give exit code 2, with its own complaint first and the usage after it.
TEST(Flags, BadCommandLinesExitWithUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  } cases[] = {
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"-build=maybe"}, "invalid boolean value \"maybe\" for -build: parse error"},
      {{"-shots"}, "flag needs an argument: -shots"},
      {{"---build"}, "bad flag syntax: ---build"},
      {{"-=x"}, "bad flag syntax: -=x"},
  };
  for (const Case& c : cases) {
    Parsed p = parseWith(c.args);
    EXPECT_FALSE(p.outcome.proceed);
    EXPECT_EQ(p.outcome.exitCode, 2);
    // rfind from position 0 can match only at the start, so 0 means the complaint begins with this
    // text.
    EXPECT_EQ(p.outcome.complaint.rfind(c.complaint + "\nUsage of kiln:\n", 0), 0u) << p.outcome.complaint;
  }
}

TEST(Flags, HelpPrintsUsageAndExitsZero) {
  for (std::string h : {"-h", "-help", "--help"}) {
    Parsed p = parseWith({h});
    EXPECT_FALSE(p.outcome.proceed);
    EXPECT_EQ(p.outcome.exitCode, 0);
    // The order is all, build, shots although shots was registered first: the usage sorts by name.
    // Only the string flag shows a type, and no default is shown for false or empty ones.
    EXPECT_EQ(p.outcome.complaint,
              "Usage of kiln:\n"
              "  -all\n    \tthe all-games launcher: open on the list of games\n"
              "  -build\n    \tstart building at once (the game found or chosen before)\n"
              "  -shots string\n    \trender each screen into this folder as a PNG, then quit\n");
  }
}

TEST(Flags, TrueDefaultShowsInUsageAndCanBeTurnedOff) {
  // Starts from true, so the false below can only come from the argument.
  Parsed p = parseWith({"-all=false"}, true);
  EXPECT_FALSE(p.all);
  // A second set is needed because parseWith keeps its own to itself.
  FlagSet fs("kiln");
  bool all = true;
  fs.boolFlag(&all, "all", "the all-games launcher: open on the list of games");
  EXPECT_NE(fs.usage().find("open on the list of games (default true)"), std::string::npos);
}

}  // namespace
}  // namespace kiln::sys
