// The sources of a run, each fetched on a thread of its own: source i+1 starts downloading as soon as
// source i's archive is whole, while i still unpacks; a failure of the one before ends the run as soon
// as it comes, and whatever way the run ends no fetch is left running.
#include "app/source_pipeline.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "sys/path.h"
#include "sys/strings.h"

namespace kiln::app {

namespace {

std::string megabytes(int64_t bytes) {
  return strf("%.1f MB", double(bytes) / 1e6);
}

// The reason for a source that did not arrive: the local disk's cause (the system's own words), the
// free space, or the network.
std::string downloadReason(const std::string& repo, const Error& err) {
  switch (err.kind()) {
    case ErrorKind::disk:
      return "Could not unpack " + repo + ": " + err.innermost().text() + ".";
    case ErrorKind::space:
      return err.text();
    default:
      return "Could not download " + repo + ". Check the internet connection and try again.";
  }
}

// One source's fetch, on a thread of its own.
struct SourceFetch {
  std::thread thread;
  std::atomic<bool> stop{false};          // the fetch's cancel flag
  std::atomic<int64_t> lastReceived{-1};  // the bytes received so far, once any arrived
  bool downloaded = false;  // the archive is whole; only unpacking is left (guarded by the pipeline's mutex)
  bool done = false;        // fetch returned: err and workingCopy are final (same)
  Error err;
  bool workingCopy = false;  // the source was a git working copy, left as it is
};

}  // namespace

SourcePipeline::Fetch SourcePipeline::defaultFetch() {
  return [](const std::string& repo, const std::string& ref, const std::string& dest,
            const fetch::FetchOptions& options) { return fetch::fetch(repo, ref, dest, options); };
}

SourcePipeline::SourcePipeline(Fetch fetch, Report report, const std::atomic<bool>& cancelled)
    : fetch_(fetch ? std::move(fetch) : defaultFetch()), report_(std::move(report)), cancelled_(cancelled) {}

bool SourcePipeline::run(const std::string& root, const std::vector<manifest::Source>& sources) {
  std::mutex fm;  // guards each SourceFetch's downloaded, done, err and workingCopy
  std::condition_variable changed;
  std::vector<std::unique_ptr<SourceFetch>> fetches;
  auto stopAll = [&] {
    for (auto& f : fetches) f->stop = true;
  };
  // Waits until pred holds. The run's cancel flag is passed on to every fetch meanwhile, within 50 ms.
  auto waitUntil = [&](auto pred) {
    std::unique_lock<std::mutex> lock(fm);
    while (!pred()) {
      if (cancelled_) stopAll();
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
    if (f.workingCopy) report_.out(s.Repo + ": a git working copy, left as it is\n");
    if (!f.err) return true;
    report_.out(f.err.text() + "\n");
    // A cancel is no failure.
    if (!cancelled_ && f.err.kind() != ErrorKind::cancelled) {
      report_.reason(downloadReason(s.Repo, f.err));
    }
    return false;
  };

  for (size_t i = 0; i < sources.size(); i++) {
    if (cancelled_) break;  // a cancelled run downloads nothing more
    const manifest::Source& s = sources[i];
    report_.out(strf("Downloading %s (%s)\n", s.Repo.c_str(), s.Ref.c_str()));
    fetches.push_back(std::make_unique<SourceFetch>());
    SourceFetch* f = fetches.back().get();
    fetch::FetchOptions options;
    options.cancel = &f->stop;
    options.progress = [this, f](int64_t received, int64_t total) {
      f->lastReceived = received;
      // The line in progress only; the log gets the final line below.
      report_.progress("\r  " + megabytes(received) + (total > 0 ? " of " + megabytes(total) : ""));
    };
    options.downloaded = [&fm, &changed, f] {
      std::lock_guard<std::mutex> lock(fm);
      f->downloaded = true;
      changed.notify_all();
    };
    std::string dest = sys::joinPath({root, s.Dir});
    f->thread = std::thread([this, &fm, &changed, f, s, dest, options] {
      Result<fetch::Fetched> fetched = fetch_(s.Repo, s.Ref, dest, options);
      std::lock_guard<std::mutex> lock(fm);
      f->err = fetched.error();
      f->workingCopy = fetched.ok() && *fetched == fetch::Fetched::workingCopy;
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
      report_.progress("\r");
      report_.out("  " + megabytes(received) + " received\n");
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
  return !cancelled_;
}

}  // namespace kiln::app
