// A whole build run in this process against the loopback code host, in a private home: the fixture the
// fault tests share. The record has no window; tests drive its ticks by hand.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/program_info.h"
#include "support/codehost.h"
#include "support/files.h"
#include "support/zipbuilder.h"

namespace kiln::testing {

// Every path under root, symbolic links not followed.
inline std::set<std::string> treeOf(const std::string& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    out.insert(it->path().string());
  }
  return out;
}

// A process that exists and has not ended (an unreaped zombie has ended).
inline bool alive(int64_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A setup that starts a grandchild ignoring SIGTERM and SIGHUP and one in a new session, writes their
// pids to g1.pid and g2.pid, announces step 1 and waits.
inline constexpr const char* spreadingSetup = R"(#!/bin/sh
(trap '' TERM HUP; sleep 300) &
echo $! > g1.pid
setsid sleep 300 &
echo $! > g2.pid
echo '[1/2] Waiting'
sleep 300
)";

struct RunFixture : ::testing::Test {
  TempDir home;
  ScopedEnv homeVar{"HOME", home.path().c_str()};
  ScopedEnv configVar{"XDG_CONFIG_HOME", (home.path() + "/.config").c_str()};
  ScopedEnv tmpVar{"TMPDIR", (home.path() + "/tmp").c_str()};
  CodeHost host;
  app::App a{nullptr};
  std::string gameDir = home / "My Games/Demo Game";
  std::string root = home / "kiln";            // the default build root
  std::string dest = home / "kiln/demo-kiln";  // the project's own folder

  void SetUp() override {
    writeFile(home / "tmp/.keep", "");
    writeFile(gameDir + "/demo.dat", "the user's own copy");
  }

  static manifest::Manifest demo() {
    manifest::Manifest m;
    m.Title = "Demo";
    m.Repo = "quillon/demo-kiln";
    m.Game.Name = "Demo";
    m.Game.Files = {"demo.dat"};
    m.Setup["linux"] = {"sh", "setup.sh", "{game}"};
    m.Play = "Demo*";
    return m;
  }

  // A setup that succeeds and leaves one launcher.
  static constexpr const char* goodSetup = "#!/bin/sh\nprintf '#!/bin/sh\\n' > 'Demo.sh'\necho built\n";

  // Serves the project's own archive at the program's commit.
  void serveArchive(std::string zipBytes) {
    host.archive("quillon/demo-kiln", app::commit(), std::move(zipBytes));
  }
  void serveProject(const std::string& script) {
    serveArchive(ZipBuilder().file("demo-kiln-main/setup.sh", script, 0755).bytes());
  }

  // Loads m with the game folder chosen and starts a build.
  void start(manifest::Manifest m) {
    a.load(std::move(m));
    app::testing::scene(a).state.Game = gameDir;
    a.build();
    ASSERT_EQ(a.page(), app::Page::work);
  }

  void buildAndWait(manifest::Manifest m) {
    start(std::move(m));
    waitForOutcome();
  }

  // Runs ticks until the run has queued its outcome and the outcome has been applied.
  void waitForOutcome(std::chrono::seconds limit = std::chrono::seconds(90)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (app::testing::runSettled(a)) return;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run did not end";
      a.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The pid of the running setup once its output has shown step `step`; 0 when it never does.
  int64_t setupPidAtStep(int step) {
    for (int i = 0; i < 6000; i++) {
      int64_t pid = 0;
      a.run().edit([&](app::Run::State& r) { pid = r.con.step == step ? r.pid : 0; });
      if (pid != 0) return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
  }

  std::string reason() { return a.run().snapshot({}, 0, 0).reason; }
  // The console's whole text, one line per line.
  std::string console() {
    std::string out;
    a.run().edit([&](app::Run::State& r) {
      for (const std::string& l : r.con.lines) out += l + "\n";
    });
    return out;
  }
  std::string log() { return readFile(a.logPath()); }
  // What is left in the private temporary folder besides the marker file.
  std::vector<std::string> tmpLeftovers() {
    std::vector<std::string> out;
    for (const std::string& p : treeOf(home / "tmp"))
      if (p != home / "tmp/.keep") out.push_back(p);
    return out;
  }
};

}  // namespace kiln::testing
