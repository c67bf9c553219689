// The bounded build log: the head written as it comes, the tail into a ring on the disk, put in order
// by three reversals of the ring (each in chunks), so that no more than two chunks are ever in memory.
#include "app/build_log.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "sys/files.h"
#include "sys/strings.h"

namespace kiln::app {

namespace {

constexpr int64_t chunkBytes = int64_t(1) << 20;

// Reverses the bytes [from, to) of the file in place, a chunk from each end at a time.
void reverseRange(int fd, int64_t from, int64_t to) {
  std::vector<char> front, back;
  while (to - from >= 2) {
    const int64_t n = std::min(chunkBytes, (to - from) / 2);
    front.resize(size_t(n));
    back.resize(size_t(n));
    if (sys::readAt(fd, from, front.data(), size_t(n)) != n ||
        sys::readAt(fd, to - n, back.data(), size_t(n)) != n)
      return;  // a log that cannot be read back stays as it is
    std::reverse(front.begin(), front.end());
    std::reverse(back.begin(), back.end());
    (void)sys::writeAllAt(fd, from, std::string_view(back.data(), back.size()), "");
    (void)sys::writeAllAt(fd, to - n, std::string_view(front.data(), front.size()), "");
    from += n;
    to -= n;
  }
}

}  // namespace

BuildLog::BuildLog(std::string path, Limits limits) : path_(std::move(path)), limits_(limits) {
  fd_ = sys::openRegular(path_, O_RDWR | O_CREAT | O_TRUNC, 0666);
}

BuildLog::~BuildLog() {
  close();
}

std::string BuildLog::leftOutLine(int64_t bytes) {
  return strf("\n== %lld bytes left out ==\n", (long long)bytes);
}

void BuildLog::write(std::string_view s) {
  std::lock_guard<std::mutex> lock(mu_);
  if (fd_ < 0) return;
  const int64_t head = limits_.head, tail = limits_.tail;
  if (written_ < head) {
    const size_t n = size_t(std::min<int64_t>(int64_t(s.size()), head - written_));
    (void)sys::writeAllAt(fd_, written_, s.substr(0, n), path_);
    written_ += int64_t(n);
    s.remove_prefix(n);
  }
  if (s.size() > size_t(tail)) {  // the ring would overwrite this much of s itself
    written_ += int64_t(s.size()) - tail;
    s.remove_prefix(s.size() - size_t(tail));
  }
  while (!s.empty()) {
    const int64_t at = (written_ - head) % tail;
    const size_t n = size_t(std::min<int64_t>(int64_t(s.size()), tail - at));
    (void)sys::writeAllAt(fd_, head + at, s.substr(0, n), path_);
    written_ += int64_t(n);
    s.remove_prefix(n);
  }
}

void BuildLog::putInOrder(int64_t first) {
  const int64_t start = limits_.head, end = limits_.head + limits_.tail;
  // Rotating left by `first`: reverse each part, then the whole.
  reverseRange(fd_, start, start + first);
  reverseRange(fd_, start + first, end);
  reverseRange(fd_, start, end);
}

void BuildLog::close() {
  std::lock_guard<std::mutex> lock(mu_);
  if (fd_ < 0) return;
  const int64_t inRing = written_ - limits_.head;
  if (inRing > limits_.tail) {
    putInOrder(inRing % limits_.tail);
    // The line takes the place of the ring's oldest bytes; its length settles once its number does.
    std::string line = leftOutLine(inRing - limits_.tail);
    for (size_t len = 0; len != line.size();) {
      len = line.size();
      line = leftOutLine(inRing - limits_.tail + int64_t(len));
    }
    (void)sys::writeAllAt(fd_, limits_.head, line, path_);
  }
  (void)sys::closeFile(fd_, path_);
  fd_ = -1;
}

}  // namespace kiln::app
