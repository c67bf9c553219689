#include "sys/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/files.h"
#include "sys/log.h"

namespace kiln::sys {
namespace {

using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;

// Runs fn on a thread of its own and says whether it came back within five seconds. One that is stuck
// in opening the FIFO at fifo is let go by opening its other end, so that the test itself ends.
bool returnsInTime(const std::function<void()>& fn, const std::string& fifo) {
  std::packaged_task<void()> task(fn);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  bool inTime = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!inTime) {
    int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    done.wait();
    if (other >= 0) ::close(other);
  }
  runner.join();
  return inTime;
}

// Something that is not a regular file where a state file, a catalog or a log is looked for reads as
// absent, at once.
#ifndef _WIN32
// The mask is read without being changed, whatever it is.
TEST(Files, CreationMaskIsTheUmask) {
  for (unsigned mask : {022u, 077u, 002u, 0u, 0777u}) {
    kiln::testing::ScopedUmask scoped(mask);
    EXPECT_EQ(creationMask(), mask);
    EXPECT_EQ(creationMask(), mask) << "the first read changed it";
  }
}
#endif

TEST(Files, OnlyRegularFilesAreRead) {
  TempDir t;
  std::string fifo = t / "state.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ::mkdir((t / "folder").c_str(), 0755);
  for (std::string path : {fifo, std::string("/dev/zero"), t / "folder"}) {
    std::optional<std::string> got;
    EXPECT_TRUE(returnsInTime([&] { got = readFile(path); }, fifo)) << path;
    EXPECT_FALSE(got.has_value()) << path;
  }
  EXPECT_TRUE(returnsInTime([&] { EXPECT_LT(openRegular(fifo, O_WRONLY | O_CREAT | O_APPEND), 0); }, fifo));
  testing::writeFile(t / "plain", "text");
  EXPECT_EQ(readFile(t / "plain"), "text");
}

TEST(Files, ADiagnosticsLogThatIsAFifoDropsTheLine) {
  TempDir t;
  ScopedEnv cfg("XDG_CONFIG_HOME", t.path().c_str());
  ::mkdir((t / "kiln-launcher").c_str(), 0755);
  std::string fifo = t / "kiln-launcher/launcher.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_TRUE(returnsInTime([] { note("a line nobody reads"); }, fifo));
}

}  // namespace
}  // namespace kiln::sys
