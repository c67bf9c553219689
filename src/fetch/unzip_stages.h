// The stages of unzip, in their order: the plan of the entries to write (held to what the streaming
// reader wrote), the free space check, the fix-up of the streamed files, and the extraction of the rest.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fetch/central_directory.h"
#include "fetch/unzip.h"
#include "fetch/zip_api.h"
#include "sys/error.h"

namespace kiln::fetch {

class ZipReadings;

// One entry to write, or one already written while the archive arrived. A plan holds one for each
// entry of the archive, so it is kept to 40 bytes: its name and path are pointers and lengths.
struct Planned {
  Planned(uint64_t at, std::string_view n, std::string_view r, EntryKind k)
      : nameData(n.data()), relData(r.data()), nameLength(uint32_t(n.size())), relLength(uint32_t(r.size())),
        index(uint32_t(at)), kind(k) {}
  std::string_view name() const { return {nameData, nameLength}; }
  // Relative to the destination, with the system's separator; empty: outside it.
  std::string_view rel() const { return {relData, relLength}; }

  const char* nameData;
  const char* relData;
  uint32_t nameLength, relLength;
  uint32_t index;  // in the central directory
  EntryKind kind;
  uint16_t givenMode = 0;       // given this mode while the central directory arrived
  bool streamed = false;        // written while the archive arrived
  bool streamedAsFile = false;  // and as a file (its local header could not say it is a folder)
};

struct Plan {
  std::vector<Planned> entries;  // in the archive's order; none that is streamedAndDone
  std::deque<std::string> ownRels;  // the paths that the streaming reader did not find; a deque keeps each where it is
  uint64_t needed = 0;   // the declared sizes of the files to extract
  bool extracts = false;  // an entry is left for libzip to extract
  bool sameFile = false;  // two entries on one file: the later wins, which only one thread keeps
  std::vector<std::string> notes;  // for the build log: pairs of paths that differ only in letter case
};

// Works out the entries of the archive (cd, or libzip's reading za when cd is null) to write beneath
// root, so that nothing is written when they cannot fit; the headers of streamed are each held to the
// central directory here, and dropped from it once taken (on a badName error, the files written from
// them are removed). Errors: "<entry>: the archive's local header and central directory disagree",
// libzip's reading errors (ErrorKind::badArchive); "<entry>: a name that Windows cannot hold"
// (ErrorKind::badName) for the first entry whose path this system cannot hold.
Result<Plan> planEntries(const CentralDirectory* cd, zip_t* za, const std::string& root,
                         const std::string& zipPath, Streamed* streamed);

// "Not enough free space in <dest>: <N> GB needed, <M> GB free." (ErrorKind::space) when needed bytes do
// not fit the free space at root.
Error checkSpace(uint64_t needed, const std::string& root, const std::string& dest);

// Whether p was written while the archive arrived and needs nothing more (fixStreamed leaves it).
bool streamedAndDone(const Planned& p);

// Gives the files written while the archive arrived what only the central directory says, before
// anything else is written: their modes (files were made 0666 less the umask), and removes a file where the
// entry is a link, or replaces it with the folder that its local header did not show.
Error fixStreamed(const Plan& plan, const std::string& root, unsigned threads);

// Writes the planned entries that are left, the folders and the files: with the central directory cd
// (the plan's indexes are its entries), read from the descriptor archive of size bytes by every thread,
// libzip's readings of archives only for an entry that reading leaves; without it, with the readings.
Error extractPlanned(const Plan& plan, const CentralDirectory* cd, int archive, int64_t size,
                     const std::string& root, ZipReadings& archives, const UnzipOptions& o);

// The threads for count items, or asked when it is set.
unsigned threadsFor(size_t count, unsigned asked);

// Calls step(k, state) for every k below count on `threads` threads, the calling one among them, each
// with its own state made by makeState(thread number, 0 the caller's). The items go out in runs of 32
// consecutive ones taken in order (the files of one folder together); a thread stops when step returns
// false. Every thread has ended when it returns.
template <class MakeState, class Step>
void shareOut(size_t count, unsigned threads, const MakeState& makeState, const Step& step) {
  constexpr size_t run = 32;
  std::atomic<size_t> next{0};
  auto work = [&](unsigned thread) {
    auto state = makeState(thread);
    for (;;) {
      size_t from = next.fetch_add(run);
      if (from >= count) return;
      for (size_t k = from; k < std::min(count, from + run); k++) {
        if (!step(k, state)) return;
      }
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; i++) helpers.emplace_back(work, i);
  work(0);
  for (std::thread& t : helpers) t.join();
}

}  // namespace kiln::fetch
