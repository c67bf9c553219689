// One run of a game's build: download and unpack every source, run the setup under a pseudo terminal,
// decide the outcome. The run owns its own lock and the state the work and fail screens show; the frame
// copies one snapshot of it per tick, and the outcome reaches the frame thread through the queue the
// caller gives.
//
// Threads: start, snapshot, active and kill are called on the frame thread; the run's task (one at a
// time) runs the sources, the setup and the trailer; cancel and write may come from any thread. mu_
// guards every field under "Guarded by mu_"; no file-system call is made while it is held. inputMu_
// guards the running setup's process for write alone, and is never held with mu_.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/build_log.h"
#include "app/estimate.h"
#include "app/source_pipeline.h"
#include "console/console.h"
#include "manifest/manifest.h"
#include "manifest/state.h"
#include "sys/clock.h"
#include "sys/folder_lock.h"
#include "term/term.h"

namespace kiln::app {

class Run {
 public:
  // What one run works from: copies taken when it starts, so that the task never reads frame-thread
  // fields.
  struct Plan {
    manifest::Manifest m;
    manifest::State st;
    std::string repoDir;
    std::string commit;
    std::string logPath;  // the build log to write; empty: none
    // The build folder's lock, held until the run's task has ended.
    std::shared_ptr<sys::FolderLock> lock;
    // How much of the setup's output the build log keeps: its start and its end.
    BuildLog::Limits logLimits{};
  };

  // What the frame shows of the run, copied under mu_ (snapshot).
  struct Snapshot {
    bool active = false;    // a run has started and not yet handed its outcome over
    bool stopping = false;  // active, and cancelled: no new run can start yet
    int64_t step = 0, steps = 0;
    std::string stepText;
    long long elapsed = 0;           // whole seconds since the run started
    std::vector<std::string> lines;  // the console's last lines, as many as asked
    std::vector<std::string> tail;   // its last non-blank lines without trailing spaces, as many as asked
    std::string reason;              // the fail screen's sentence
    long long stepSpent = 0;         // whole seconds since the current step began
    // The download under way: its repository (empty: none), bytes received, its length (0: not
    // known) and its speed in bytes a second over the last seconds.
    std::string download;
    int64_t received = 0, total = 0;
    double speed = 0;
    // The setup runs and reads what write sends it (the console's cursor shows); and its output has been
    // silent for waitingAfter while its last line has no line break: it may be waiting for an answer.
    bool input = false;
    bool waiting = false;
  };

  // How long a setup's output is silent, its last line unfinished, before it may be waiting for an answer.
  static constexpr std::chrono::seconds waitingAfter{15};

  // Starts the setup under a pseudo terminal: term::Start, or a test's own process.
  using Starter = std::function<Result<std::unique_ptr<term::Proc>>(
      const std::string& dir, const std::string& name, const std::vector<std::string>& args)>;

  // The run's end, called once on the run's task after the trailer is written: the exit code of the
  // setup, -1 for a failure before it, -2 for a cancelled run, and the commit the run built. The caller
  // hands it to the frame thread.
  using Ended = std::function<void(int64_t outcome, const std::string& builtCommit)>;

  // fetch brings one source (empty: fetch::fetch), start starts the setup (empty: term::Start).
  explicit Run(SourcePipeline::Fetch fetch = {}, Starter start = {});
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Frame thread. Opens the build log, writes its header and starts the run's task; ended gets the
  // outcome. False, and nothing started, while an earlier run is still active.
  bool start(Plan plan, const sys::Clock& clock, Ended ended);
  // Any thread. Marks the run cancelled and ends its setup's process tree; the run ends with -2 soon
  // after. Nothing when no run is active.
  void cancel();
  // Frame thread, when the program closes: ends a running setup's tree without waiting.
  void kill();
  // Any thread. Replaces the reason the fail screen shows; the frame thread's verdict on an ended run.
  void setReason(const std::string& text);
  // Any thread. Sends bytes to the running setup's input as a terminal's keys do (term::Proc::Write);
  // false, and nothing sent, when no setup runs (not yet, or it has ended) or it takes no input now.
  bool write(std::string_view bytes);
  // Any thread. Whether a run has started and not yet handed its outcome over.
  bool active() const;
  // Any thread. What the screens show: the step counter, the console's last `lines` lines and last `tail`
  // non-blank lines (0: none), the reason, the seconds since the start at `now`.
  Snapshot snapshot(sys::Steady::time_point now, size_t lines, size_t tail) const;
  // Any thread. How long each step of the last run took, in order, the last one up to the setup's end;
  // a run that did not end with 0 leaves out its last, unfinished step.
  std::vector<manifest::StepTime> stepTimes() const;

  // The run's task, and tools that drive it piece by piece. Appends s to the open build log (when log is
  // given, CR as LF) and to the console model.
  void out(std::string_view s, BuildLog* log);
  // Reads the setup's output to its end in 4096-byte chunks, each cleaned and passed to out.
  void streamOutput(term::Proc& proc, BuildLog* log);

  // Tests and the screenshot tour: fn changes the guarded state under mu_, as a run would.
  struct State {
    console::Console con;
    sys::Steady::time_point start;
    int64_t pid = 0;  // the running setup, or 0
    std::string reason;
    bool active = false;
    std::shared_ptr<std::atomic<bool>> cancelled;
    // The steps so far: each one that ended, the one under way and when it began.
    std::vector<manifest::StepTime> times;
    int64_t timedStep = 0;
    std::string timedText;
    sys::Steady::time_point stepStart;
    // The setup's process is running and published for write; its output last arrived then.
    bool input = false;
    sys::Steady::time_point lastOutput;
    // The download under way (Snapshot's fields) and its speed's samples.
    std::string download;
    int64_t received = 0, total = 0;
    SpeedMeter speed;
  };
  void edit(const std::function<void(State&)>& fn);

 private:
  // The task: the sources, then the setup; returns its exit code or -1.
  int64_t work(const Plan& plan, BuildLog* log, const std::atomic<bool>& cancelled);
  // Decides the reason, writes the trailer, closes the log, hands the outcome over, clears active.
  void finish(int64_t code, const Plan& plan, BuildLog* log, const sys::Clock& clock, const Ended& ended);
  // Under mu_: when the console's step changed, the one before it goes into times.
  void timeSteps(sys::Steady::time_point now);

  SourcePipeline::Fetch fetch_;
  Starter start_;
  // The clock of the last start (the system's before any); the run's task reads it for the step times.
  std::atomic<const sys::Clock*> clock_{&sys::Clock::system()};
  mutable std::mutex mu_;
  State s_;  // guarded by mu_
  // The setup's process from its start until just before its Wait (the task owns it); guarded by
  // inputMu_, so that write never meets a process being released.
  std::mutex inputMu_;
  term::Proc* input_ = nullptr;
};

}  // namespace kiln::app
