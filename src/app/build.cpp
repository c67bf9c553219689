// One build run: download every source, run the setup under a pseudo terminal, decide the outcome.
//
//   build (frame thread)      resets the run fields, opens the log, starts the build task
//   runBuild (build task)     downloads, expands and starts the setup, streams its output into out
//   finish (build task, mu)   decides the reason, writes the trailer, queues the outcome on later
//   outcome (frame thread)    launchers found and exit 0: done screen; else fail screen; cancelled: nothing
#include <fcntl.h>
#include <utf8proc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <thread>

#include "app/app.h"
#include "app/program_info.h"
#include "sys/product.h"
#include "fetch/archive.h"
#include "fetch/hosts.h"
#include "sys/files.h"
#include "sys/log.h"
#include "sys/path.h"
#include "sys/strings.h"
#include "sys/task.h"
#include "term/term.h"
#include "ui/utf8.h"

namespace kiln::app {

namespace {

const char* const stoppedMarker = "Setup stopped:";

// The text with its first UTF-8 character upper-cased.
std::string upperFirst(const std::string& s) {
  if (s.empty()) return s;
  utf8proc_int32_t cp;
  utf8proc_ssize_t len =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), utf8proc_ssize_t(s.size()), &cp);
  if (len <= 0) return s;
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_toupper(cp), buf);
  return std::string(reinterpret_cast<char*>(buf), n) + s.substr(len);
}

// name-YYYYMMDD-HHMMSS.log for a run that starts at wall time t, local time.
std::string logFileName(const std::string& name, sys::Wall::time_point t) {
  std::tm local = sys::localTime(t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return name + "-" + stamp + ".log";
}

// A failed build log write is ignored: the run goes on without its log.
void writeAll(int fd, std::string_view s) {
  (void)sys::writeAll(fd, s, "");
}

std::string megabytes(int64_t bytes) {
  return strf("%.1f MB", double(bytes) / 1e6);
}

// The reason for a source that did not arrive: the local disk's cause, the free space, or the network.
std::string downloadReason(const std::string& repo, const Error& err, const fetch::FetchStatus& status) {
  switch (status.why) {
    case fetch::FetchStatus::Why::disk:
      return "Could not unpack " + repo + ": " + status.cause + ".";
    case fetch::FetchStatus::Why::space:
      return err.text();
    default:
      return "Could not download " + repo + ". Check the internet connection and try again.";
  }
}

}  // namespace

void App::setReason(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu);
  reason = text;
}

void App::out(std::string_view s, int log) {
  if (s.empty()) return;
  if (log >= 0) {
    // The build task writes a chunk of setup output at a time: one buffer serves them all.
    thread_local std::string text;
    text.assign(s);
    std::replace(text.begin(), text.end(), '\r', '\n');
    writeAll(log, text);
  }
  std::lock_guard<std::mutex> lock(mu);
  con.out(s);
}

void App::build() {
  {
    // A cancelled run that has not queued its outcome yet still owns the run fields.
    std::lock_guard<std::mutex> lock(mu);
    if (runActive) return;
  }
  if (!m.isGame(st.Game)) return;
  save();
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  // The wall clock names the log; every duration of the run is measured on the steady clock.
  sys::Wall::time_point named = clock->wall();
  sys::Steady::time_point now = clock->steady();
  {
    std::lock_guard<std::mutex> lock(mu);
    page = Page::work;
    msg.clear();
    details = false;
    con.reset("Getting the kiln's source");
    reason.clear();
    start = now;
    runActive = true;
    runCancelled = cancelled;
  }
  (void)sys::makeDirs(sys::joinPath({st.Root, "logs"}), 0755);
  logPath = sys::joinPath({st.Root, "logs", logFileName(m.name(), named)});
  int log = sys::openRegular(logPath, O_RDWR | O_CREAT | O_TRUNC, 0666);
  std::string dir = repoDir();
  if (log >= 0) {
    writeAll(log, strf("%s: %s at %s, %s/%s\ngame: %s\nbuilding in: %s\n", sys::productName, m.Repo.c_str(),
                       commit().c_str(), manifest::osKey, archName(), st.Game.c_str(), dir.c_str()));
  }
  auto run = std::make_shared<Run>(Run{m, st, dir, commit(), log, logPath, cancelled});
  sys::spawn([this, run] {
    int64_t code = runBuild(*run);
    finish(code, *run);
  });
}

int64_t App::runBuild(Run& run) {
  std::vector<manifest::Source> sources{{run.m.Repo, run.commit, run.m.name()}};
  sources.insert(sources.end(), run.m.Sources.begin(), run.m.Sources.end());
  // A manifest comes from the network in all-games mode: it may not write outside the build root, and
  // a reference that names no archive address is refused before anything is downloaded.
  for (const manifest::Source& s : sources) {
    if (sys::isAbsolutePath(s.Dir) || !sys::within(run.st.Root, s.Dir)) {
      std::string why = "The manifest puts " + s.Repo + " outside the build folder.";
      out(why + "\n", run.log);
      setReason(why);
      return -1;
    }
    if (Result<std::string> ref = fetch::escapeRef(s.Ref); !ref.ok()) {
      out(ref.error().text() + "\n", run.log);
      setReason("The manifest names an unusable reference for " + s.Repo + ".");
      return -1;
    }
  }

  if (!fetchSources(run, sources)) return -1;
  if (*run.cancelled) return -1;

  std::vector<std::string> args = manifest::perOS(run.m.Setup);
  std::string choices = join(run.m.picked(run.st.Picked.value_or(std::vector<std::string>{})), ",");
  for (std::string& a : args) a = replaceAll(replaceAll(a, "{game}", run.st.Game), "{choices}", choices);
  if (args.empty()) {
    setReason(std::string("This installer has no setup command for ") + manifest::osKey + ".");
    return -1;
  }
  out("\n> " + join(args, " ") + "\n", run.log);

  auto started = term::Start(run.repoDir, args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  if (!started.ok()) {
    out(started.error().text() + "\n", run.log);
    setReason("Could not start the setup: " + started.error().text());
    return -1;
  }
  std::unique_ptr<term::Proc>& proc = *started;
  bool cancelledMeanwhile;
  {
    std::lock_guard<std::mutex> lock(mu);
    pid = proc->Pid();
    cancelledMeanwhile = *run.cancelled;  // a cancel that came before pid was set killed nothing
  }
  if (cancelledMeanwhile) term::Kill(proc->Pid());

  streamOutput(*proc, run.log);
  return int64_t(proc->Wait());
}

namespace {

// One source's fetch, on a thread of its own.
struct SourceFetch {
  std::thread thread;
  std::atomic<bool> stop{false};          // the fetch's cancel flag
  std::atomic<int64_t> lastReceived{-1};  // the bytes received so far, once any arrived
  bool downloaded = false;  // the archive is whole; only unpacking is left (guarded by the pipeline's mutex)
  bool done = false;        // fetch returned: err and status are final (same)
  Error err;
  fetch::FetchStatus status;
};

}  // namespace

bool App::fetchSources(Run& run, const std::vector<manifest::Source>& sources) {
  std::mutex fm;  // guards each SourceFetch's downloaded, done, err and status
  std::condition_variable changed;
  std::vector<std::unique_ptr<SourceFetch>> fetches;
  auto stopAll = [&] {
    for (auto& f : fetches) f->stop = true;
  };
  // Waits until pred holds. The run's cancel flag is passed on to every fetch meanwhile, within 50 ms.
  auto waitUntil = [&](auto pred) {
    std::unique_lock<std::mutex> lock(fm);
    while (!pred()) {
      if (*run.cancelled) stopAll();
      changed.wait_for(lock, std::chrono::milliseconds(50));
    }
  };
  // Whatever way this returns, no fetch is left running.
  struct Joiner {
    std::vector<std::unique_ptr<SourceFetch>>& all;
    ~Joiner() {
      for (auto& f : all) f->stop = true;
      for (auto& f : all) {
        if (f->thread.joinable()) f->thread.join();
      }
    }
  } joiner{fetches};

  // The outcome of source i's fetch, once it has returned: false, with the reason set, if it failed.
  auto settle = [&](size_t i) {
    SourceFetch& f = *fetches[i];
    waitUntil([&] { return f.done; });
    f.thread.join();
    const manifest::Source& s = sources[i];
    if (f.status.workingCopy) out(s.Repo + ": a git working copy, left as it is\n", run.log);
    if (!f.err) return true;
    out(f.err.text() + "\n", run.log);
    // A cancel is no failure.
    if (!*run.cancelled && f.status.why != fetch::FetchStatus::Why::cancelled) {
      setReason(downloadReason(s.Repo, f.err, f.status));
    }
    return false;
  };

  for (size_t i = 0; i < sources.size(); i++) {
    if (*run.cancelled) break;  // a cancelled run downloads nothing more
    const manifest::Source& s = sources[i];
    out(strf("Downloading %s (%s)\n", s.Repo.c_str(), s.Ref.c_str()), run.log);
    fetches.push_back(std::make_unique<SourceFetch>());
    SourceFetch* f = fetches.back().get();
    fetch::FetchOptions options;
    options.cancel = &f->stop;
    options.progress = [this, f](int64_t received, int64_t total) {
      f->lastReceived = received;
      std::string line = "  " + megabytes(received) + (total > 0 ? " of " + megabytes(total) : "");
      std::lock_guard<std::mutex> lock(mu);
      con.out("\r" + line);  // the line in progress only; the log gets the final line below
    };
    options.downloaded = [&fm, &changed, f] {
      std::lock_guard<std::mutex> lock(fm);
      f->downloaded = true;
      changed.notify_all();
    };
    std::string dest = sys::joinPath({run.st.Root, s.Dir});
    f->thread = std::thread([this, &fm, &changed, f, s, dest, options] {
      fetch::FetchStatus status;
      Error err = fetchSource(s.Repo, s.Ref, dest, options, &status);
      std::lock_guard<std::mutex> lock(fm);
      f->err = std::move(err);
      f->status = std::move(status);
      f->done = true;
      changed.notify_all();
    });

    // The source before this one unpacks meanwhile: its failure ends the run as soon as it comes.
    bool previous = i > 0;  // not settled yet
    for (;;) {
      bool previousDone = false;
      waitUntil([&] {
        previousDone = previous && fetches[i - 1]->done;
        return f->downloaded || f->done || previousDone;
      });
      if (!previousDone) break;
      if (!settle(i - 1)) return false;
      previous = false;
    }
    if (int64_t received = f->lastReceived; received >= 0) {
      {
        std::lock_guard<std::mutex> lock(mu);
        con.out("\r");
      }
      out("  " + megabytes(received) + " received\n", run.log);
    }
    if (previous && !settle(i - 1)) return false;
    bool failed;
    {
      std::lock_guard<std::mutex> lock(fm);
      failed = f->done && f->err;
    }
    if (failed) {
      settle(i);
      return false;
    }
  }
  if (!fetches.empty() && fetches.back()->thread.joinable() && !settle(fetches.size() - 1)) return false;
  return !*run.cancelled;
}

void App::streamOutput(term::Proc& proc, int log) {
  term::CleanCarry carry;
  char buf[4096];
  for (;;) {
    Result<size_t> n = proc.Read(buf, sizeof buf);
    if (!n.ok() || *n == 0) break;
    out(carry.feed(std::string_view(buf, *n)), log);
  }
  out(carry.flush(), log);
}

void App::finish(int64_t code, Run& run) {
  std::lock_guard<std::mutex> lock(mu);
  pid = 0;
  int64_t outcome = page == Page::work ? code : -2;
  std::string builtCommit = run.commit;
  later.push_back([this, outcome, builtCommit] {
    findLaunchers();
    if (outcome == 0 && !launchers.empty()) {
      st.Built = builtCommit;
      save();
      page = Page::done;
    } else if (outcome != -2) {
      page = Page::fail;
    }
    if (outcome != -2) announceEnd(page == Page::done);
  });
  if (reason.empty()) {
    for (auto line = con.lines.rbegin(); line != con.lines.rend(); ++line) {
      size_t at = line->find(stoppedMarker);
      if (at == std::string::npos) continue;
      reason = ui::trimSpace(std::string_view(*line).substr(at + std::strlen(stoppedMarker)));
      break;
    }
  }
  if (reason.empty() && outcome != 0)
    reason = strf("The setup ended with exit code %lld.", (long long)outcome);
  reason = upperFirst(reason);
  if (outcome == -2) reason = "cancelled";  // a cancel is no failure, whatever the run was doing then
  if (run.log >= 0) {
    long long secs = sys::secondsBetween(start, clock->steady());
    writeAll(run.log,
             strf("\n== exit code %lld after %s\n", (long long)outcome, console::formatDuration(secs).c_str()));
    sys::note(strf("setup exit %lld: %s (its output: %s)", (long long)outcome, reason.c_str(),
                   run.logPath.c_str()));
    (void)sys::closeFile(run.log, run.logPath);
    run.log = -1;
  } else {
    sys::note(strf("setup exit %lld: %s", (long long)outcome, reason.c_str()));
  }
  runActive = false;
}

void App::cancel() {
  int64_t running;
  {
    std::lock_guard<std::mutex> lock(mu);
    running = pid;
    page = Page::start;
    msg = "Stopped. Build again to carry on: finished steps are kept.";
    if (runCancelled) *runCancelled = true;
  }
  if (running != 0) term::Kill(running);
}

}  // namespace kiln::app
