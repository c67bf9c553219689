// Unpacking while the archive downloads: a reader of local headers that writes each entry it can vouch
// for (whole, CRC and size right) and leaves everything else to unzip's pass over the central directory.
#include "fetch/stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <thread>

#include "fetch/threads.h"
#include "fetch/unpack.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kiln::fetch {

void Arriving::opened(int fd) {
  std::lock_guard<std::mutex> lock(mu_);
  fd_ = fd;
}

void Arriving::grew(int64_t total) {
  std::lock_guard<std::mutex> lock(mu_);
  size_ = total;
  if (waiters_ > 0) cv_.notify_all();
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
  std::unique_lock<std::mutex> lock(mu_);
  waiters_++;
  cv_.wait(lock, [&] { return ended_ || (fd_ >= 0 && size_ >= end); });
  waiters_--;
  return fd_ >= 0 && size_ >= end;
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

StreamedEntry& Streamed::add(std::string_view name, std::string_view rel) {
  StreamedEntry& e = files.emplace_back();
  e.nameAt = text.size();
  e.nameLength = name.size();
  text += name;
  e.relAt = text.size();
  e.relLength = rel.size();
  text += rel;
  return e;
}

namespace {

// The local header of one entry, as far as the streaming reader needs it.
struct Local {
  uint16_t flags = 0, method = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0, size = 0;
  std::string name;
  int64_t data = 0;  // offset of the entry's data
};

// Reads the local header at offset; false at the central directory, at the end, or at anything else.
bool readLocal(Arriving& in, int64_t offset, Local& l) {
  unsigned char h[30];
  if (in.read(offset, reinterpret_cast<char*>(h), sizeof h) != int64_t(sizeof h)) return false;
  if (le32(h) != 0x04034b50) return false;
  l.flags = le16(h + 6);
  l.method = le16(h + 8);
  l.crc = le32(h + 14);
  l.compressed = le32(h + 18);
  l.size = le32(h + 22);
  size_t nameLen = le16(h + 26), extraLen = le16(h + 28);
  std::string rest(nameLen + extraLen, '\0');
  if (in.read(offset + 30, rest.data(), rest.size()) != int64_t(rest.size())) return false;
  l.name = rest.substr(0, nameLen);
  // Sizes too large for 32 bits are in the Zip64 extra field, the uncompressed one first.
  const auto* x = reinterpret_cast<const unsigned char*>(rest.data()) + nameLen;
  for (size_t at = 0; at + 4 <= extraLen;) {
    uint16_t id = le16(x + at), len = le16(x + at + 2);
    if (at + 4 + len > extraLen) break;
    if (id == 0x0001) {
      size_t f = at + 4;
      if (l.size == 0xFFFFFFFFu && f + 8 <= at + 4 + len) l.size = le64(x + f), f += 8;
      if (l.compressed == 0xFFFFFFFFu && f + 8 <= at + 4 + len) l.compressed = le64(x + f);
    }
    at += 4 + size_t(len);
  }
  l.data = offset + 30 + int64_t(rest.size());
  return true;
}

// The files the reader has handed out, as hashes of their keys in one open-addressed table. A set of
// strings costs an allocation each, and freeing tens of thousands of them when the reader ended came
// right after the archive's last byte. Two keys with one hash count as one file, which only leaves the
// rest of the archive to unzip's pass.
class FilesSeen {
 public:
  // Records key; whether it was new.
  bool insert(std::string_view key) {
    uint64_t h = std::hash<std::string_view>{}(key);
    if (h == 0) h = 1;  // 0 marks a free slot
    if (2 * (count_ + 1) > slots_.size()) grow();
    return place(h);
  }

 private:
  bool place(uint64_t h) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == h) return false;
      if (slots_[i] == 0) {
        slots_[i] = h;
        count_++;
        return true;
      }
    }
  }
  void grow() {
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(std::max<size_t>(1024, 2 * old.size()), 0);
    count_ = 0;
    for (uint64_t h : old) {
      if (h != 0) place(h);
    }
  }

  std::vector<uint64_t> slots_;  // a power of two of them, at most half taken
  size_t count_ = 0;
};

// One thread's means of writing entries: its folder walker, its buffers, its inflater.
struct Writer {
  explicit Writer(const std::string& root) : files(root) { ready = inflateInit2(&z, -MAX_WBITS) == Z_OK; }
  ~Writer() {
    if (ready) inflateEnd(&z);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  Beneath files;
  std::vector<char> packed = std::vector<char>(1 << 16), plain = std::vector<char>(1 << 17);
  z_stream z{};
  bool ready = false;
};

// Copies (stored) or inflates (deflated) the entry's data, which has all arrived, into fd, no byte past
// its declared size; true when the data was whole, its size the declared one and its CRC right.
bool copyData(Arriving& in, const Local& l, int fd, const std::string& path, Writer& w,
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

// Reads the central directory that starts at offset as it arrives, into out.central, and gives each file
// the writers have finished by then the execute bits the directory names, while the entries still
// follow the local headers one for one. Leaves out.central empty at anything readCentralDirectory would
// not take on; unzip's pass then reads the directory itself and does all that is left.
void readCentral(Arriving& in, int64_t offset, const std::string& root, Beneath& files,
                 const std::atomic<bool>* cancel, std::mutex& mu,
                 const std::function<void(std::unique_lock<std::mutex>&)>& writersIdle, Streamed& out) {
  CentralDirectory cd;
  cd.offset = uint64_t(offset);
  size_t next = 0;     // the streamed entry the next central one should be
  bool inStep = true;  // the entries have followed the local headers so far
  bool writersDone = false;
  // cd.bytes holds the file's bytes from offset on as they come, in large reads; pos is how far they
  // are parsed.
  std::string& b = cd.bytes;
  size_t pos = 0;
  int64_t fileAt = offset;
  auto more = [&] {  // false at the end of the bytes
    constexpr size_t chunk = 256 * 1024;
    const size_t had = b.size();
    b.resize(had + chunk);
    const int64_t got = in.readSome(fileAt, b.data() + had, chunk);
    b.resize(had + size_t(std::max<int64_t>(got, 0)));
    fileAt += std::max<int64_t>(got, 0);
    return got > 0;
  };
  auto have = [&](size_t n) {
    while (b.size() - pos < n) {
      if (!more()) return false;
    }
    return true;
  };
  for (;;) {
    if (cancel && cancel->load()) return;
    if (!have(4)) return;  // cut short: the pass will say so
    if (std::memcmp(b.data() + pos, "PK\x01\x02", 4) != 0) {
      if (pos == 0) return;  // the reader stopped before the directory: nothing to take
      break;                 // the end records
    }
    if (!have(kCentralHeaderLength)) return;
    const size_t length = centralEntryLength(b.data() + pos);
    if (!have(length)) return;
    CentralEntry c;
    if (readCentralEntry(b, pos, cd.offset, c) != length) return;
    cd.entries.push_back(c);
    pos += length;

    if (!inStep) continue;
    const std::string_view name(b.data() + c.nameAt, c.nameLength);
    std::unique_lock<std::mutex> lock(mu);
    if (next == out.files.size() || out.name(out.files[next]) != name) {
      // An entry the reader skipped (the top folder, .git insides) keeps the step; anything else is the
      // pass's to sort out.
      inStep = entryPath(root, name).kind == EntryPath::Kind::skip;
      continue;
    }
    StreamedEntry& e = out.files[next++];
    if (e.size != c.size || e.compressed != c.compressed || e.crc != c.crc || e.method != c.method) {
      inStep = false;  // the pass fails the archive
      continue;
    }
    const EntryKind kind = entryKind(c.opsys, c.external, name);
    const unsigned perm = (kind.perm & 0111) | 0644;
    if (e.folder || kind.folder || kind.symlink || perm == 0644) continue;
    if (!e.written && !writersDone) {
      writersIdle(lock);  // the writers hold nothing more by now, as a rule: the directory comes last
      writersDone = true;
    }
    if (!e.written) continue;
    if (files.changeMode(out.rel(e), perm, name)) {
      inStep = false;  // the pass tries again and reports it
      continue;
    }
    e.givenMode = perm;
  }
  b.resize(pos);
  out.central = std::move(cd);
}

}  // namespace

// One thread reads the local headers in order and hands each entry whose bytes have all arrived to up
// to four writers; an entry that fails stops the reading, and the writers finish what they hold.
void streamEntries(Arriving& in, const std::string& dest, const std::atomic<bool>* cancel, Streamed& out) {
  const std::string root = sys::cleanPath(dest);
  struct Job {
    size_t index;  // in out.files
    size_t span;   // in the sequence of spans
    Local local;
    std::string rel;
  };
  std::mutex mu;  // guards jobs, busy, closed, out.files, out.text and the spans
  std::condition_variable wake;
  std::deque<Job> jobs;
  size_t busy = 0;  // writers with a job in hand
  bool closed = false;
  std::atomic<bool> stop{false};
  constexpr size_t queued = 256;
  // The archive's entries in order, each done once it is written whole or skipped: the bytes below the
  // first entry not done are never read again (an entry that was not written is left for unzip's pass,
  // which reads it), so the file may give them back.
  struct Span {
    int64_t end;
    bool done;
  };
  std::deque<Span> spans;
  size_t firstSpan = 0;  // the sequence number of spans.front()
  int64_t settled = 0;
  // With mu held: span number seq is done; the offset below which everything is.
  auto finish = [&](size_t seq) {
    spans[seq - firstSpan].done = true;
    while (!spans.empty() && spans.front().done) {
      settled = spans.front().end;
      spans.pop_front();
      firstSpan++;
    }
    return settled;
  };
  auto begin = [&](int64_t end, bool done) {
    spans.push_back({end, done});
    return firstSpan + spans.size() - 1;
  };

  auto write = [&] {
    Writer w(root);
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mu);
        wake.wait(lock, [&] { return closed || !jobs.empty(); });
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        busy++;
        wake.notify_all();  // room for the reader
      }
      // However the job ends, the writer is free again.
      struct Free {
        std::mutex& mu;
        std::condition_variable& wake;
        size_t& busy;
        ~Free() {
          {
            std::lock_guard<std::mutex> lock(mu);
            busy--;
          }
          wake.notify_all();
        }
      } free{mu, wake, busy};
      if (stop || (cancel && cancel->load())) continue;
      // Only the central directory says whether an entry is a link, which is never written: a file that
      // is already there (the user's own, maybe) is left for that pass, which knows.
      Result<int> fd = w.files.createFile(job.rel, 0644, job.local.name, false);
      if (!fd.ok()) {
        if (w.files.fault() != UnpackFault::exists) stop = true;
        continue;
      }
      std::string path = sys::joinPath({root, job.rel});
      bool whole = copyData(in, job.local, *fd, path, w, cancel) && !w.files.setMode(*fd, job.rel, 0644);
      if (sys::closeFile(*fd, path) || !whole) {
        stop = true;
        continue;
      }
      int64_t below;
      {
        std::lock_guard<std::mutex> lock(mu);
        out.files[job.index].written = true;
        below = finish(job.span);
      }
      in.forget(below);
    }
  };
  std::vector<std::thread> writers;
  for (unsigned i = 0; i < unpackThreads(); i++) writers.emplace_back(write);

  Beneath folders(root);
  std::optional<uint64_t> free = freeBytes(root);
  FilesSeen seen;
  uint64_t declared = 0;
  int64_t offset = 0;  // of the next local header; after the last one, where the central directory starts
  while (!stop) {
    if (cancel && cancel->load()) break;
    Local l;
    if (!readLocal(in, offset, l)) break;
    // Encrypted, or sizes only after the data (bit 3): the central directory's pass.
    if ((l.flags & 0x0009) != 0) break;
    offset = l.data + int64_t(l.compressed);

    EntryPath where = entryPath(root, l.name);
    if (where.kind == EntryPath::Kind::outside) break;
    if (where.kind == EntryPath::Kind::skip) {
      std::lock_guard<std::mutex> lock(mu);
      finish(begin(offset, true));
      continue;
    }
    bool folder = !l.name.empty() && l.name.back() == '/';
    // Two entries on one file: which one wins is the archive's order, which writers side by side would
    // not keep.
    if (!folder && !seen.insert(sameFileKey(where.rel))) break;
    size_t index;
    {
      std::lock_guard<std::mutex> lock(mu);
      index = out.files.size();
      StreamedEntry& e = out.add(l.name, where.rel);
      e.method = l.method;
      e.compressed = l.compressed;
      e.size = l.size;
      e.crc = l.crc;
      e.folder = folder;
    }
    if (folder) {
      if (folders.makeFolders(where.rel, l.name)) break;
      std::lock_guard<std::mutex> lock(mu);
      out.files[index].written = true;
      finish(begin(offset, true));
      continue;
    }
    if (l.method != 0 && l.method != 8) break;
    if (l.method == 0 && l.compressed != l.size) break;
    declared += l.size;
    if (free && declared > *free) break;
    // Nothing of an entry is written before all of its bytes are here, so that a download that breaks
    // off leaves no file cut short.
    if (!in.waitFor(offset)) break;
    std::unique_lock<std::mutex> lock(mu);
    wake.wait(lock, [&] { return jobs.size() < queued; });
    jobs.push_back({index, begin(offset, false), std::move(l), std::move(where.rel)});
    wake.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    closed = true;
  }
  wake.notify_all();
  if (!stop) {
    auto writersIdle = [&](std::unique_lock<std::mutex>& lock) {
      wake.wait(lock, [&] { return jobs.empty() && busy == 0; });
    };
    readCentral(in, offset, root, folders, cancel, mu, writersIdle, out);
  }
  for (std::thread& t : writers) t.join();
  in.forget(settled, true);
}

}  // namespace kiln::fetch
