// The streaming reader's writers: each takes the next entry whose bytes have all arrived and writes it
// whole, or leaves it (and the rest) to unzip's pass.
#include "fetch/stream_writers.h"

#include <zlib.h>

#include <algorithm>

#include "fetch/unpack.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kiln::fetch {
namespace {

// One thread's means of writing entries: its folder walker, its buffers, its inflater.
struct WriterState {
  explicit WriterState(const std::string& root) : files(root) { ready = inflateInit2(&z, -MAX_WBITS) == Z_OK; }
  ~WriterState() {
    if (ready) inflateEnd(&z);
  }
  WriterState(const WriterState&) = delete;
  WriterState& operator=(const WriterState&) = delete;

  Beneath files;
  std::vector<char> packed = std::vector<char>(1 << 16), plain = std::vector<char>(1 << 17);
  z_stream z{};
  bool ready = false;
};

// Copies (stored) or inflates (deflated) the entry's data, which has all arrived, into fd, no byte past
// its declared size; true when the data was whole, its size the declared one and its CRC right.
bool copyData(Arriving& in, const Local& l, int fd, const std::string& path, WriterState& w,
              const std::atomic<bool>* cancel) {
  if (l.method == 8 && (!w.ready || inflateReset(&w.z) != Z_OK)) return false;
  z_stream& z = w.z;
  uLong crc = crc32(0, nullptr, 0);
  uint64_t readIn = 0, written = 0;
  bool streamEnd = false;
  auto put = [&](const char* p, size_t n) {
    if (n > l.size - written) return false;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(p), uInt(n));
    written += n;
    return !sys::writeAll(fd, std::string_view(p, n), path);
  };
  while (readIn < l.compressed) {
    if (cancel && cancel->load()) return false;
    size_t want = size_t(std::min<uint64_t>(w.packed.size(), l.compressed - readIn));
    int64_t got = in.read(l.data + int64_t(readIn), w.packed.data(), want);
    if (got != int64_t(want)) return false;
    readIn += want;
    if (l.method == 0) {
      if (!put(w.packed.data(), want)) return false;
      continue;
    }
    z.next_in = reinterpret_cast<Bytef*>(w.packed.data());
    z.avail_in = uInt(want);
    while (z.avail_in > 0 && !streamEnd) {
      z.next_out = reinterpret_cast<Bytef*>(w.plain.data());
      z.avail_out = uInt(w.plain.size());
      int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) return false;
      if (!put(w.plain.data(), w.plain.size() - z.avail_out)) return false;
      streamEnd = rc == Z_STREAM_END;
    }
    if (streamEnd && (z.avail_in > 0 || readIn < l.compressed)) return false;
  }
  if (l.method == 8 && !streamEnd) return false;
  return written == l.size && uint32_t(crc) == l.crc;
}

// What became of an entry handed to a writer.
enum class Wrote {
  whole,  // the file is there, its bytes checked
  left,   // a file was there already (the user's own, maybe): the pass decides, which knows links
  stop,   // anything else: the reading stops, the pass does this entry and the rest
};

Wrote writeEntry(Arriving& in, const std::string& root, const Local& l, const std::string& rel, WriterState& w,
                 const std::atomic<bool>* cancel) {
  // Only the central directory says whether an entry is a link, which is never written: a file that is
  // already there is left for that pass.
  Result<int> fd = w.files.createFile(rel, 0644, l.name, false);
  if (!fd.ok()) return w.files.fault() == UnpackFault::exists ? Wrote::left : Wrote::stop;
  std::string path = sys::joinPath({root, rel});
  bool whole = copyData(in, l, *fd, path, w, cancel) && !w.files.setMode(*fd, rel, 0644);
  if (sys::closeFile(*fd, path) || !whole) return Wrote::stop;
  return Wrote::whole;
}

}  // namespace

size_t Spans::begin(int64_t end, bool done) {
  spans_.push_back({end, done});
  return first_ + spans_.size() - 1;
}

int64_t Spans::finish(size_t seq) {
  spans_[seq - first_].done = true;
  while (!spans_.empty() && spans_.front().done) {
    settled_ = spans_.front().end;
    spans_.pop_front();
    first_++;
  }
  return settled_;
}

Writers::Writers(Arriving& in, const std::string& root, const std::atomic<bool>* cancel, Streamed& out,
                 unsigned threads)
    : in_(in), root_(root), cancel_(cancel), out_(out) {
  for (unsigned i = 0; i < threads; i++) threads_.emplace_back([this] { run(); });
}

Writers::~Writers() {
  close();
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

size_t Writers::record(const Local& l, std::string_view rel, bool folder) {
  std::lock_guard<std::mutex> lock(mu_);
  const size_t index = out_.add(l.name, rel);
  StreamedEntry& e = out_[index];
  e.method = l.method;
  e.compressed = l.compressed;
  e.size = l.size;
  e.crc = l.crc;
  e.folder = folder;
  return index;
}

void Writers::written(size_t index, int64_t end) {
  std::lock_guard<std::mutex> lock(mu_);
  out_[index].written = true;
  spans_.finish(spans_.begin(end, true));
}

void Writers::skipped(int64_t end) {
  std::lock_guard<std::mutex> lock(mu_);
  spans_.finish(spans_.begin(end, true));
}

void Writers::push(size_t index, int64_t end, Local l, std::string rel) {
  constexpr size_t queued = 256;
  std::unique_lock<std::mutex> lock(mu_);
  wake_.wait(lock, [&] { return jobs_.size() < queued; });
  jobs_.push_back({index, spans_.begin(end, false), std::move(l), std::move(rel)});
  wake_.notify_all();
}

void Writers::close() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  wake_.notify_all();
}

void Writers::waitIdle(std::unique_lock<std::mutex>& lock) {
  wake_.wait(lock, [&] { return jobs_.empty() && busy_ == 0; });
}

void Writers::finish() {
  close();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  in_.forget(spans_.settled(), true);
}

void Writers::run() {
  WriterState w(root_);
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mu_);
      wake_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_++;
      wake_.notify_all();  // room for the reader
    }
    Wrote wrote = stop_ || (cancel_ && cancel_->load()) ? Wrote::left
                                                       : writeEntry(in_, root_, job.local, job.rel, w, cancel_);
    if (wrote == Wrote::stop) stop_ = true;
    int64_t below = -1;
    {
      std::lock_guard<std::mutex> lock(mu_);
      busy_--;
      if (wrote == Wrote::whole) {
        out_[job.index].written = true;
        below = spans_.finish(job.span);
      }
    }
    wake_.notify_all();
    if (below >= 0) in_.forget(below);
  }
}

}  // namespace kiln::fetch
