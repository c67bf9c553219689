/*
 * Checks the thread rule against a table of given core counts and, on Linux, against a real
 * affinity mask.
 */
#include "fetch/threads.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>

#include <thread>
#endif

namespace kiln::fetch {
namespace {

TEST(Threads, AtMostFourNeverMoreThanTheCores) {
  struct Case {
    size_t entries;
    unsigned cores, threads;
  } cases[] = {
      {SIZE_MAX, 15, 4}, {SIZE_MAX, 2, 2}, {SIZE_MAX, 1, 1}, {SIZE_MAX, 0, 1}, {100, 8, 1},
      {256, 8, 2},       {600, 8, 3},      {600, 2, 2},      {100000, 3, 3},   {0, 4, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unpackThreads(c.entries, c.cores), c.threads) << c.entries << " entries, " << c.cores << " cores";
  }
}

#ifdef __linux__
// Pinned to one core, as under taskset -c 0, the program unpacks on one thread.
TEST(Threads, OneOnOnePinnedCore) {
  unsigned threads = 0;
  // Pid 0 pins the calling thread, so a thread of its own keeps the pin off the other tests. A
  // failed ASSERT leaves only the lambda; threads then stays 0 and the last check fails too.
  std::thread t([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    threads = unpackThreads();
  });
  t.join();
  EXPECT_EQ(threads, 1u);
}
#endif

}  // namespace
}  // namespace kiln::fetch
