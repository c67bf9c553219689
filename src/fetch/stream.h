// Unpacking an archive while it downloads: the entries are written as their local headers and data
// arrive, and unzip's pass over the central directory afterwards holds every one of them to what the
// central directory says (see unzip's UnzipOptions::streamed).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/central_directory.h"
#include "fetch/streamed.h"

namespace kiln::fetch {

// The archive's bytes as the download writes them into its file, read from other threads.
class Arriving {
 public:
  // Writer: the file is open at fd (the writer's; it stays open until the reader is done).
  void opened(int fd);
  // Writer: the file holds this many bytes.
  void grew(int64_t total);
  // Writer: no more bytes come (the download is complete or has failed).
  void ended();

  // Reader (any number of threads): waits until the file holds end bytes or no more come; whether it holds
  // them.
  bool waitFor(int64_t end);
  // Reader: waits the same way; the bytes the file holds then (fewer than end when no more come; 0
  // before the file is open).
  int64_t waitUntil(int64_t end);

  // Reader: waits until the n bytes at offset are in the file or no more come, then reads them; the bytes
  // read, fewer at the end, -1 when the file cannot be read.
  int64_t read(int64_t offset, char* buf, size_t n);
  // Reader: waits until a byte at offset is in the file or no more come, then reads what is there, up
  // to n bytes; the bytes read (0 at the end), -1 when the file cannot be read.
  int64_t readSome(int64_t offset, char* buf, size_t n);

  // Reader: nothing below end is read again. The file gives back what it holds there (its cached pages
  // and disk space) in steps of some megabytes, so that a large archive does not sit in memory until its
  // file closes, and closing it costs little; last gives back all of it.
  void forget(int64_t end, bool last = false);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int fd_ = -1;
  int64_t size_ = 0;
  bool ended_ = false;
  std::multiset<int64_t> awaited_;  // the ends that the readers asleep on cv_ wait for
  int64_t forgotten_ = 0;  // the file's bytes below this were given back
};

// Writes the entries of the arriving archive into dest as their bytes arrive (on up to four threads, never
// more than the cores), by unzip's rules as far as a local header tells them (top
// folder dropped, nothing outside dest or through a link, .git insides skipped, no more than the
// declared size), files with 0666 less the umask (their modes are in the central directory). It stops quietly at the central
// directory, at the end of the bytes, at a cancel, when the declared sizes pass the free space it found at
// the start, and at anything it does not take on (an encrypted entry, a method other than stored or deflated,
// stored data whose sizes follow it, a CRC or size that is wrong, a refused path, a disk that refuses, a
// second entry on one file): unzip's pass does that entry and the rest, with its own errors. An entry is
// written while its bytes arrive; one that it does not finish (the bytes stop, its CRC or size is wrong) is
// removed. A deflated entry whose sizes follow the data (a data descriptor) is written on the reading thread,
// since only the end of its stream tells where the next entry starts, and the descriptor must then give
// the CRC and sizes of what was written; it is recorded with the descriptor's. When the central directory
// follows the last entry it took, it reads that too as it arrives (out.central) and gives the files
// written by then the execute bits it names (givenMode), which the pass then need not. Every thread it
// starts has ended when it returns.
void streamEntries(Arriving& in, const std::string& dest, const std::atomic<bool>* cancel, Streamed& out);

}  // namespace kiln::fetch
