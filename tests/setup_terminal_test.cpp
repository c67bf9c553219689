// A setup that asks its terminal what a terminal answers (where the cursor is, what terminal it is, its
// background colour) gets the answers during a build, the way it would in a terminal window.
#include <gtest/gtest.h>

#include <algorithm>

#include "run_fixture.h"

namespace kiln {
namespace {

struct SetupTerminal : testing::RunFixture {};

TEST_F(SetupTerminal, ASetupThatAsksTheTerminalGetsItsAnswers) {
  // Each question waits at most ten seconds for its answer, then goes on with what it got.
  const char* setup =
      "#!/bin/sh\n"
      "stty -icanon -echo min 0 time 100\n"
      "ask() { printf \"$1\" > /dev/tty; dd bs=64 count=1 2>/dev/null | tr '\\033\\007' 'EB'; echo; }\n"
      "printf 'Working... '\n"
      "ask '\\033[6n' > cursor\n"
      "ask '\\033[c' > attributes\n"
      "ask '\\033]11;?\\007' > background\n"
      "printf '#!/bin/sh\\n' > Demo.sh\n"
      "echo done\n";
  serveProject(setup);
  buildAndWait(demo());
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << console();
  // The cursor stood after "Working... " on the console's row of that line.
  std::string shown = console();
  size_t line = shown.find("Working... done\n");
  ASSERT_NE(line, std::string::npos) << shown;
  long row = std::count(shown.begin(), shown.begin() + long(line), '\n') + 1;
  EXPECT_EQ(testing::readFile(dest + "/cursor"), "E[" + std::to_string(row) + ";12R\n");
  EXPECT_EQ(testing::readFile(dest + "/attributes"), "E[?62;22c\n");
  EXPECT_EQ(testing::readFile(dest + "/background"), "E]11;rgb:0a0a/0c0c/1111B\n");
}

}  // namespace
}  // namespace kiln
