// The sources of a run, each fetched on a thread of its own: source i+1 starts downloading as soon as
// source i's archive is whole, while i still unpacks; a failure of the one before ends the run as soon
// as it comes, and whatever way the run ends no fetch is left running.
#include "app/source_pipeline.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "fetch/transfer.h"
#include "sys/path.h"
#include "sys/strings.h"

namespace kiln::app {

namespace {

std::string megabytes(int64_t bytes) {
  return strf("%.1f MB", double(bytes) / 1e6);
}

// The reason for a source that did not arrive, in words a person can act on: the local disk's cause
// (the system's own words), the free space, the secure channel, or what the code host or the network did.
// The details (address, status, the client's words) are in the console line above it and in the log.
std::string downloadReason(const std::string& repo, const Error& err) {
  const std::string failed = "Could not download " + repo;
  switch (err.kind()) {
    case ErrorKind::disk:
      return "Could not unpack " + repo + ": " + err.innermost().text() + ".";
    case ErrorKind::space:
    case ErrorKind::badName:
    case ErrorKind::noFolder:
      return err.text();
    case ErrorKind::status:
      if (err.status() == 429 || err.status() == 503) {
        return failed + ". The code host is busy; try again in a few minutes.";
      }
      if (err.status() == 404) return failed + ": the code host has no such archive (it answered 404).";
      return strf("%s: the code host answered %d.", failed.c_str(), err.status());
    case ErrorKind::cutOff:
      return failed + ". The download was cut off; try again.";
    case ErrorKind::stalled:
      return failed + ". The download was too slow and was stopped; try again.";
    case ErrorKind::badArchive:
      return failed + ". What the code host sent is not a sound archive.";
    case ErrorKind::badAnswer:
      return failed + ". The code host's answer could not be read.";
    case ErrorKind::insecure:
      return failed + ". The code host sent the download on to an address that is not secure.";
    case ErrorKind::secure:
      return fetch::secureFailureSentence(err);
    default:
      return failed + ". Check the internet connection and try again.";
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
  std::vector<std::string> notes;  // the unpacking's lines for the log; the fetch's thread writes them
};

}  // namespace

SourcePipeline::Fetch SourcePipeline::defaultFetch() {
  return [](const std::string& repo, const std::string& ref, const std::string& dest,
            const fetch::FetchOptions& options) { return fetch::fetch(repo, ref, dest, options); };
}

SourcePipeline::SourcePipeline(Fetch fetch, Report report, const std::atomic<bool>& cancelled)
    : fetch_(fetch ? std::move(fetch) : defaultFetch()), report_(std::move(report)), cancelled_(cancelled) {}

namespace {

// One pass over the sources: a thread per fetch, and what the fetches report, guarded by mu_. Whatever
// way it ends, no fetch is left running once it is destroyed.
class Pass {
 public:
  Pass(const SourcePipeline::Fetch& fetch, const SourcePipeline::Report& report,
       const std::atomic<bool>& cancelled, const std::string& root,
       const std::vector<manifest::Source>& sources)
      : fetch_(fetch), report_(report), cancelled_(cancelled), root_(root), sources_(sources) {}
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;
  ~Pass() {
    for (auto& f : fetches_) f->stop = true;
    for (auto& f : fetches_) {
      if (f->thread.joinable()) f->thread.join();
    }
  }

  bool run() {
    for (size_t i = 0; i < sources_.size(); i++) {
      if (cancelled_) break;  // a cancelled run downloads nothing more
      if (!next(i)) return false;
    }
    if (!fetches_.empty() && fetches_.back()->thread.joinable() && !settle(fetches_.size() - 1)) return false;
    return !cancelled_;
  }

 private:
  // Starts source i and waits until its archive is whole (or its fetch returned), settling source i-1
  // when it finishes first. False when either failed.
  bool next(size_t i) {
    SourceFetch& f = start(i);
    // The source before this one unpacks meanwhile: its failure ends the run as soon as it comes.
    bool previous = i > 0;  // not settled yet
    for (;;) {
      bool previousDone = false;
      waitUntil([&] {
        previousDone = previous && fetches_[i - 1]->done;
        return f.downloaded || f.done || previousDone;
      });
      if (!previousDone) break;
      if (!settle(i - 1)) return false;
      previous = false;
    }
    if (int64_t received = f.lastReceived; received >= 0) {
      if (report_.download) report_.download(sources_[i].Repo, -1, 0);
      report_.progress("\r");
      report_.out("  " + megabytes(received) + " received\n");
    }
    if (previous && !settle(i - 1)) return false;
    bool failed;
    {
      std::lock_guard<std::mutex> lock(mu_);
      failed = f.done && f.err;
    }
    if (failed) {
      settle(i);
      return false;
    }
    return true;
  }

  // Source i's fetch on a thread of its own.
  SourceFetch& start(size_t i) {
    const manifest::Source& s = sources_[i];
    report_.out(strf("Downloading %s (%s)\n", s.Repo.c_str(), s.Ref.c_str()));
    fetches_.push_back(std::make_unique<SourceFetch>());
    SourceFetch* f = fetches_.back().get();
    fetch::FetchOptions options;
    options.cancel = &f->stop;
    options.notes = &f->notes;
    options.progress = [this, f, repo = s.Repo](int64_t received, int64_t total) {
      f->lastReceived = received;
      if (report_.download) report_.download(repo, received, total);
      // The line in progress only; the log gets the final line (next).
      report_.progress("\r  " + megabytes(received) + (total > 0 ? " of " + megabytes(total) : ""));
    };
    options.downloaded = [this, f] {
      std::lock_guard<std::mutex> lock(mu_);
      f->downloaded = true;
      changed_.notify_all();
    };
    std::string dest = sys::joinPath({root_, s.Dir});
    f->thread = std::thread([this, f, s, dest, options] {
      Result<fetch::Fetched> fetched = fetch_(s.Repo, s.Ref, dest, options);
      std::lock_guard<std::mutex> lock(mu_);
      f->err = fetched.error();
      f->workingCopy = fetched.ok() && *fetched == fetch::Fetched::workingCopy;
      f->done = true;
      changed_.notify_all();
    });
    return *f;
  }

  // Waits until pred holds. The run's cancel flag is passed on to every fetch meanwhile, within 50 ms.
  template <class Pred>
  void waitUntil(Pred pred) {
    std::unique_lock<std::mutex> lock(mu_);
    while (!pred()) {
      if (cancelled_) {
        for (auto& f : fetches_) f->stop = true;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }

  // The outcome of source i's fetch, once it has returned: false, with the reason set, if it failed.
  bool settle(size_t i) {
    SourceFetch& f = *fetches_[i];
    waitUntil([&] { return f.done; });
    f.thread.join();
    const manifest::Source& s = sources_[i];
    if (f.workingCopy) report_.out(s.Repo + ": a git working copy, left as it is\n");
    for (const std::string& note : f.notes) report_.out(note + "\n");
    if (!f.err) return true;
    report_.out(f.err.text() + "\n");
    // A cancel is no failure.
    if (!cancelled_ && f.err.kind() != ErrorKind::cancelled) report_.reason(downloadReason(s.Repo, f.err));
    return false;
  }

  const SourcePipeline::Fetch& fetch_;
  const SourcePipeline::Report& report_;
  const std::atomic<bool>& cancelled_;
  const std::string& root_;
  const std::vector<manifest::Source>& sources_;
  std::mutex mu_;  // guards each SourceFetch's downloaded, done, err and workingCopy
  std::condition_variable changed_;
  std::vector<std::unique_ptr<SourceFetch>> fetches_;
};

}  // namespace

bool SourcePipeline::run(const std::string& root, const std::vector<manifest::Source>& sources) {
  return Pass(fetch_, report_, cancelled_, root, sources).run();
}

}  // namespace kiln::app
