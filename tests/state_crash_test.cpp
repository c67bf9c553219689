// The state file under a writer that is killed at random moments: it always reads back as exactly the
// state before or the state after, never as a mix, a half or nothing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "manifest/state.h"
#include "support/files.h"

namespace kiln {
namespace {

using manifest::State;

bool same(const State& x, const State& y) {
  return x.Root == y.Root && x.Game == y.Game && x.Built == y.Built && x.Picked == y.Picked;
}

TEST(StateFile, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewState) {
  testing::TempDir dir;
  std::string path = dir / "kiln-launcher/demo-kiln.json";
  // Two states of very different lengths, so that a torn write could not read back as either.
  State small{"/r", "/g", "", std::nullopt, {}};
  State large{dir / std::string(3000, 'r'), "/games/" + std::string(2000, 'g'), std::string(40, 'c'),
              std::vector<std::string>(200, "choice <&>"), {}};
  ASSERT_TRUE(manifest::writeState(path, small).ok());

  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> delayUs(0, 20000);
  int sawSmall = 0, sawLarge = 0;
  for (int round = 0; round < 60; round++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves the two states in turn until it is killed; only system calls and this thread run here.
      for (bool big = round % 2 == 0;; big = !big) (void)manifest::writeState(path, big ? large : small);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself in round " << round;

    std::string bytes = testing::readFile(path);
    // A key missing from the file would leave its "unread" mark (picked reads null and absent alike).
    State got{"unread", "unread", "unread", std::nullopt, {}};
    ASSERT_TRUE(manifest::decodeState(bytes, got).ok()) << "round " << round << ": " << bytes.substr(0, 200);
    bool isSmall = same(got, small), isLarge = same(got, large);
    ASSERT_TRUE(isSmall || isLarge) << "round " << round << ": " << bytes.substr(0, 200);
    sawSmall += isSmall;
    sawLarge += isLarge;
  }
  // Both states were seen, so the writer was caught at different points of its loop.
  EXPECT_GT(sawSmall, 0);
  EXPECT_GT(sawLarge, 0);
}

}  // namespace
}  // namespace kiln
