// The writers of the streaming reader (stream.h): threads that each take an entry whose bytes have all
// arrived and write it whole, and the record of the archive's bytes that no one reads again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fetch/stream.h"

namespace kiln::fetch {

// The local header of one entry, as far as the streaming reader needs it.
struct Local {
  uint16_t flags = 0, method = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0, size = 0;
  std::string name;
  int64_t data = 0;  // offset of the entry's data
  bool zip64 = false;  // it has a Zip64 extra field: a data descriptor's sizes take 8 bytes each
};

struct WriterState;

// The archive's entries in order, each done once it is written whole or skipped: the bytes below the
// first entry not done are never read again (an entry that was not written is left for unzip's pass,
// which reads it), so the file may give them back. Not locked itself.
class Spans {
 public:
  // A span that ends at end; its sequence number.
  size_t begin(int64_t end, bool done);
  // Span seq is done; the offset below which every span is.
  int64_t finish(size_t seq);
  int64_t settled() const { return settled_; }

 private:
  struct Span {
    int64_t end;
    bool done;
  };
  std::deque<Span> spans_;
  size_t first_ = 0;  // the sequence number of spans_.front()
  int64_t settled_ = 0;
};

// The threads that write the file entries the reader hands them, beneath root, files with 0666 less the
// umask.
class Writers {
 public:
  // Starts threads writers reading from in and recording into out.
  Writers(Arriving& in, const std::string& root, const std::atomic<bool>* cancel, Streamed& out, unsigned threads);
  // Closes and ends the threads, if finish did not.
  ~Writers();
  Writers(const Writers&) = delete;
  Writers& operator=(const Writers&) = delete;

  // Reader: appends the entry to out (as the writers read it); its index there.
  size_t record(const Local& l, std::string_view rel, bool folder);
  // Reader: the entry at index (a folder, made) is written; its bytes end at end.
  void written(size_t index, int64_t end);
  // Reader: an entry that is skipped ends at end.
  void skipped(int64_t end);
  // Reader: hands the file entry at index, whose bytes end at end, to a writer, which writes it as they
  // arrive; waits while 256 wait already.
  void push(size_t index, int64_t end, Local l, std::string rel);
  // Reader: writes the deflated entry whose CRC and sizes follow its data on the calling thread as its
  // bytes arrive, no more than limit bytes, and checks the data descriptor; when whole, records it with
  // the descriptor's CRC and sizes, and returns where the descriptor ends (*size: the bytes written).
  // Otherwise -1, and nothing of it is on the disk.
  int64_t writeDescribed(const Local& l, const std::string& rel, uint64_t limit, uint64_t* size);
  // Whether a writer met something it does not take on: the reading stops.
  bool stopped() const { return stop_; }
  // Reader: no more entries come; the writers finish what they hold.
  void close();
  // With mutex() held by lock: waits until no writer holds or waits for an entry.
  void waitIdle(std::unique_lock<std::mutex>& lock);
  // Guards out's entries while the writers run.
  std::mutex& mutex() { return mu_; }
  // After close: ends the threads and gives back the file's bytes below the entries done.
  void finish();

 private:
  struct Job {
    size_t index;  // in out
    size_t span;   // in spans_
    Local local;
    std::string rel;
  };
  // One writer thread: takes jobs until the reader closes and none is left.
  void run();

  Arriving& in_;
  const std::string& root_;
  const std::atomic<bool>* cancel_;
  Streamed& out_;
  const bool rootIsNew_;  // root was not there when the writers began
  std::mutex mu_;  // guards jobs_, busy_, closed_, spans_ and out_'s entries
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  size_t busy_ = 0;  // writers with a job in hand
  bool closed_ = false;
  std::atomic<bool> stop_{false};
  Spans spans_;
  std::unique_ptr<WriterState> readerState_;  // for writeDescribed, made at the first such entry
  std::vector<std::thread> threads_;
};

}  // namespace kiln::fetch
