// The archive's bytes as they arrive, shared between the download and the streaming reader.
#include <algorithm>

#include "fetch/stream.h"
#include "sys/files.h"

namespace kiln::fetch {

void Arriving::opened(int fd) {
  std::lock_guard<std::mutex> lock(mu_);
  fd_ = fd;
}

void Arriving::grew(int64_t total) {
  std::lock_guard<std::mutex> lock(mu_);
  size_ = total;
  // Wakes the readers only when the nearest end one of them waits for has arrived, not for every piece.
  if (!awaited_.empty() && size_ >= *awaited_.begin()) cv_.notify_all();
}

void Arriving::ended() {
  std::lock_guard<std::mutex> lock(mu_);
  ended_ = true;
  cv_.notify_all();
}

int64_t Arriving::readSome(int64_t offset, char* buf, size_t n) {
  waitFor(offset + 1);
  int64_t have;
  {
    std::lock_guard<std::mutex> lock(mu_);
    have = size_;
  }
  if (have <= offset) return 0;
  return read(offset, buf, size_t(std::min<int64_t>(int64_t(n), have - offset)));
}

bool Arriving::waitFor(int64_t end) {
  return waitUntil(end) >= end;
}

int64_t Arriving::waitUntil(int64_t end) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!(ended_ || (fd_ >= 0 && size_ >= end))) {
    auto mine = awaited_.insert(end);
    cv_.wait(lock, [&] { return ended_ || (fd_ >= 0 && size_ >= end); });
    awaited_.erase(mine);
  }
  return fd_ >= 0 ? size_ : 0;
}

int64_t Arriving::read(int64_t offset, char* buf, size_t n) {
  waitFor(offset + int64_t(n));
  int fd;
  int64_t have;
  {
    std::lock_guard<std::mutex> lock(mu_);
    fd = fd_;
    have = size_;
  }
  if (fd < 0 || have <= offset) return 0;
  size_t want = size_t(std::min<int64_t>(int64_t(n), have - offset));
  size_t done = 0;
  while (done < want) {
    int64_t got = sys::readAt(fd, offset + int64_t(done), buf + done, want - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += size_t(got);
  }
  return int64_t(done);
}

void Arriving::forget(int64_t end, bool last) {
  constexpr int64_t page = 4096, step = int64_t(8) << 20;
  int fd;
  int64_t from;
  end -= end % page;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (fd_ < 0 || end <= forgotten_ || (!last && end - forgotten_ < step)) return;
    fd = fd_;
    from = forgotten_;
    forgotten_ = end;
  }
  (void)sys::forgetRange(fd, from, end - from);  // where the system cannot, the bytes just stay
}

}  // namespace kiln::fetch
