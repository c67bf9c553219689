// The build log of one run, bounded: its first `head` bytes and its last `tail` bytes, with a line
// between them that says how many bytes were left out. The tail is kept in a ring on the disk right
// after the head, so the file never holds more than head + tail bytes, whatever a setup prints; close
// puts the ring in order and writes the line, so that the log reads straight once the run has ended.
// While the run goes on, a log that has wrapped holds its tail out of order.
//
// Threads: write may come from several threads at once (the sources' fetches, the run's task); an
// internal mutex orders them. close comes once, after the last write.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kiln::app {

class BuildLog {
 public:
  struct Limits {
    int64_t head = int64_t(100) << 20;
    int64_t tail = int64_t(100) << 20;  // at least 64 bytes, room for the line
  };

  // Creates (or empties) the file at path. A log that cannot be made writes nothing; the run goes on.
  BuildLog(std::string path, Limits limits);
  ~BuildLog();
  BuildLog(const BuildLog&) = delete;
  BuildLog& operator=(const BuildLog&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // Appends s: into the head while it has room, then into the ring. A failed write is ignored.
  void write(std::string_view s);
  // Puts a ring that wrapped in order behind the line "== N bytes left out ==" and closes the file.
  void close();

  // The line that stands where `bytes` bytes were left out, a line of its own.
  static std::string leftOutLine(int64_t bytes);

 private:
  // The ring's bytes rotated so that the one at offset `first` of it comes first.
  void putInOrder(int64_t first);

  const std::string path_;
  const Limits limits_;
  std::mutex mu_;
  int fd_ = -1;
  int64_t written_ = 0;  // every byte given to write
};

}  // namespace kiln::app
