// The run's sources brought into the build root one after another, each downloading while the one
// before it finishes unpacking.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/archive.h"
#include "manifest/manifest.h"
#include "sys/error.h"

namespace kiln::app {

class SourcePipeline {
 public:
  // Brings one source (repo at ref) into dest; fetch::fetch, or a test's own that holds a step back.
  // Called on a thread of its own, one per source.
  using Fetch =
      std::function<Result<fetch::Fetched>(const std::string& repo, const std::string& ref,
                                           const std::string& dest, const fetch::FetchOptions& options)>;
  static Fetch defaultFetch();

  // Where the pipeline reports, from the thread that runs it and the fetch threads.
  struct Report {
    // A finished line for the console and the build log.
    std::function<void(std::string_view)> out;
    // The download line in progress, for the console only ("\r" and the line; a lone "\r" clears it).
    std::function<void(std::string_view)> progress;
    // How far the download of repo is: bytes received and the length (0 when not known); received -1
    // once its archive is whole or its fetch ended. May be empty.
    std::function<void(const std::string& repo, int64_t received, int64_t total)> download;
    // The sentence the fail screen shows when a source did not arrive.
    std::function<void(const std::string&)> reason;
  };

  // fetch may be empty (fetch::fetch). cancelled is the run's flag; it must outlive the pipeline.
  SourcePipeline(Fetch fetch, Report report, const std::atomic<bool>& cancelled);

  // Brings every source into root/<its Dir>, on the calling thread with one thread per source. Returns
  // false when one failed (its reason reported, unless the run was cancelled) or the run was cancelled;
  // no fetch thread is left running when it returns.
  bool run(const std::string& root, const std::vector<manifest::Source>& sources);

 private:
  Fetch fetch_;
  Report report_;
  const std::atomic<bool>& cancelled_;
};

}  // namespace kiln::app
