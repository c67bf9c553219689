// The streaming reader's writers: each takes the next entry whose bytes have all arrived and writes it
// whole, or leaves it (and the rest) to unzip's pass.
#include "fetch/stream_writers.h"

#include <algorithm>

#include "fetch/inflate.h"
#include "fetch/unpack.h"
#include "sys/files.h"
#include "sys/lookup.h"
#include "sys/path.h"

namespace kiln::fetch {

// One thread's means of writing entries: its folder walker, its buffers, its inflater.
struct WriterState {
  explicit WriterState(const std::string& root) : files(root) {}

  Beneath files;
  bool rootIsNew = false;  // the destination was not there when the reader began
  std::vector<char> packed = std::vector<char>(1 << 16);
  Inflater inflater{1 << 17};
};

namespace {

// A writer waits for this many bytes of an entry at a time (or the rest of it), not for every piece the
// download writes.
constexpr uint64_t kWake = 1 << 20;

// What was read and written of an entry's data.
struct Copied {
  uint64_t compressed = 0, size = 0;
  uint32_t crc = 0;
  int64_t end = 0;  // where the entry ends: after its data, or after its data descriptor
};

// Whether the data descriptor at d (n bytes there) gives the CRC and sizes of what was copied, with its
// signature or without; *length: its length.
bool descriptorAgrees(const unsigned char* d, size_t n, bool zip64, const Copied& c, size_t* length) {
  for (size_t at : {size_t(4), size_t(0)}) {
    if (at == 4 && le32(d) != 0x08074b50) continue;
    const size_t len = at + 4 + (zip64 ? 16 : 8);
    if (n < len) continue;
    const uint64_t compressed = zip64 ? le64(d + at + 4) : le32(d + at + 4);
    const uint64_t size = zip64 ? le64(d + at + 12) : le32(d + at + 8);
    if (le32(d + at) == c.crc && compressed == c.compressed && size == c.size) {
      *length = len;
      return true;
    }
  }
  return false;
}

// Copies (stored) or inflates (deflated) the entry's data into fd as it arrives, no more than limit bytes
// out; true when the data was whole and, with the sizes declared, its size the declared one and its CRC
// right. Described (the sizes follow the data), the deflate stream's end ends the data, and the data
// descriptor after it must give what was copied.
bool copyData(Arriving& in, const Local& l, bool described, uint64_t limit, int fd, const std::string& path,
              WriterState& w, const std::atomic<bool>* cancel, Copied& got) {
  if (l.method == 8) w.inflater.reset();
  uint32_t crc = 0;
  const uint64_t total = described ? UINT64_MAX : l.compressed;
  uint64_t readIn = 0, written = 0;
  int64_t have = 0;  // the archive's bytes known to be in the file
  bool streamEnd = false;
  auto put = [&](const char* p, size_t n) {
    if (n > limit - written) return false;
    crc = crc32(crc, p, n);
    written += n;
    return !sys::writeAll(fd, std::string_view(p, n), path);
  };
  while (readIn < total && !streamEnd) {
    if (cancel && cancel->load()) return false;
    const int64_t at = l.data + int64_t(readIn);
    if (have <= at) {
      have = in.waitUntil(at + int64_t(std::min(total - readIn, kWake)));
      if (have <= at) return false;  // the bytes stopped
    }
    const size_t want = size_t(std::min<uint64_t>({w.packed.size(), total - readIn, uint64_t(have - at)}));
    if (in.read(at, w.packed.data(), want) != int64_t(want)) return false;
    readIn += want;
    if (l.method == 0) {
      if (!put(w.packed.data(), want)) return false;
      continue;
    }
    const Inflater::Step step = w.inflater.feed(w.packed.data(), want, put);
    if (step == Inflater::Step::bad || step == Inflater::Step::refused) return false;
    streamEnd = step == Inflater::Step::end;
    if (streamEnd && !described && (w.inflater.left() > 0 || readIn < l.compressed)) return false;
  }
  if (l.method == 8 && !streamEnd) return false;
  got.crc = crc;
  got.size = written;
  got.compressed = readIn - (l.method == 8 ? w.inflater.left() : 0);
  got.end = l.data + int64_t(got.compressed);
  if (!described) return written == l.size && got.crc == l.crc;
  unsigned char d[24];
  const int64_t n = in.read(got.end, reinterpret_cast<char*>(d), sizeof d);
  size_t length = 0;
  if (n < 0 || !descriptorAgrees(d, size_t(n), l.zip64, got, &length)) return false;
  got.end += int64_t(length);
  return true;
}

// What became of an entry handed to a writer.
enum class Wrote {
  whole,  // the file is there, its bytes checked
  left,   // a file was there already (the user's own, maybe): the pass decides, which knows links
  stop,   // anything else: the reading stops, the pass does this entry and the rest
};

// Removes the folders of rel beneath root that are empty, and root: for an entry that was not finished
// in a destination that the reader made, so that a download that breaks off leaves nothing.
void removeEmptyFolders(const std::string& root, std::string rel) {
  for (size_t cut; (cut = rel.find_last_of("/\\")) != std::string::npos;) {
    rel.resize(cut);
    sys::removeEmptyFolder(sys::joinPath({root, rel}));
  }
  sys::removeEmptyFolder(root);
}

Wrote writeEntry(Arriving& in, const std::string& root, const Local& l, const std::string& rel, WriterState& w,
                 const std::atomic<bool>* cancel, bool described, uint64_t limit, Copied& got) {
  // Only the central directory says whether an entry is a link, which is never written: a file that is
  // already there is left for that pass.
  Result<int> fd = w.files.createFile(rel, plainFilePerm, l.name, false);
  if (!fd.ok()) return w.files.fault() == UnpackFault::exists ? Wrote::left : Wrote::stop;
  std::string path = sys::joinPath({root, rel});
  bool whole = copyData(in, l, described, limit, *fd, path, w, cancel, got) && !w.files.setMode(*fd, rel, plainFilePerm);
  if (sys::closeFile(*fd, path)) whole = false;
  if (whole) return Wrote::whole;
  // Written as its bytes arrived: a file cut short or wrong is not left behind, nor the folders made for it
  // in a destination that was not there.
  (void)w.files.removeFile(rel, l.name);
  if (w.rootIsNew) removeEmptyFolders(root, rel);
  return Wrote::stop;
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
    : in_(in), root_(root), cancel_(cancel), out_(out), rootIsNew_(!sys::isDir(root)) {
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

int64_t Writers::writeDescribed(const Local& l, const std::string& rel, uint64_t limit, uint64_t* size) {
  if (!readerState_) {
    readerState_ = std::make_unique<WriterState>(root_);
    readerState_->rootIsNew = rootIsNew_;
  }
  Copied got;
  if (writeEntry(in_, root_, l, rel, *readerState_, cancel_, true, limit, got) != Wrote::whole) return -1;
  Local facts = l;
  facts.crc = got.crc;
  facts.compressed = got.compressed;
  facts.size = got.size;
  written(record(facts, rel, false), got.end);
  *size = got.size;
  return got.end;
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
  w.rootIsNew = rootIsNew_;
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
    Copied got;
    Wrote wrote = stop_ || (cancel_ && cancel_->load())
                      ? Wrote::left
                      : writeEntry(in_, root_, job.local, job.rel, w, cancel_, false, job.local.size, got);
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
