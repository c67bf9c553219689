// Unpacking while the archive downloads: a reader of local headers that writes each entry it can vouch
// for (whole, CRC and size right) and leaves everything else to unzip's pass over the central directory.
#include "fetch/stream.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <thread>

#include "fetch/stream_writers.h"
#include "fetch/threads.h"
#include "fetch/unpack.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kiln::fetch {

namespace {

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
      l.zip64 = true;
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

// The archive's bytes from an offset on as they arrive, read in large pieces into a window that drops
// what was parsed; pos is how far they are parsed, from the window's start.
class ArrivingBytes {
 public:
  ArrivingBytes(Arriving& in, int64_t offset) : in_(in), fileAt_(offset) {}

  // Whether n bytes from pos on are there, reading on until they are or no more come.
  bool have(size_t n) {
    while (b_.size() - pos < n) {
      if (!more()) return false;
    }
    return true;
  }
  const std::string& window() const { return b_; }
  const char* at() const { return b_.data() + pos; }
  // The bytes parsed since the first.
  uint64_t parsed() const { return dropped_ + pos; }

  size_t pos = 0;

 private:
  bool more() {  // false at the end of the bytes
    constexpr size_t chunk = 256 * 1024;
    b_.erase(0, pos);
    dropped_ += pos;
    pos = 0;
    const size_t had = b_.size();
    b_.resize(had + chunk);
    const int64_t got = in_.readSome(fileAt_, b_.data() + had, chunk);
    b_.resize(had + size_t(std::max<int64_t>(got, 0)));
    fileAt_ += std::max<int64_t>(got, 0);
    return got > 0;
  }

  Arriving& in_;
  int64_t fileAt_;
  std::string b_;
  uint64_t dropped_ = 0;
};

// Gives the streamed files the execute bits that the central entries name, one entry after the other,
// while those follow the local headers one for one.
class ModeGiver {
 public:
  ModeGiver(const std::string& root, Beneath& files, std::mutex& mu,
            const std::function<void(std::unique_lock<std::mutex>&)>& writersIdle, Streamed& out)
      : root_(root), files_(files), mu_(mu), writersIdle_(writersIdle), out_(out), walk_(out) {}

  void entry(const CentralEntry& c, std::string_view name) {
    if (!inStep_) return;
    std::unique_lock<std::mutex> lock(mu_);
    if (!walk_.ok() || walk_.name() != name) {
      // An entry the reader skipped (the top folder, .git insides) keeps the step; anything else is the
      // pass's to sort out.
      inStep_ = entryPath(root_, name).kind == EntryPath::Kind::skip;
      return;
    }
    StreamedEntry& e = out_[walk_.index()];
    const std::string rel(walk_.rel());
    walk_.next();
    if (e.size != c.size || e.compressed != c.compressed || e.crc != c.crc || e.method != c.method) {
      inStep_ = false;  // the pass fails the archive
      return;
    }
    const EntryKind kind = entryKind(c.opsys, c.external, name);
    const unsigned perm = filePerm(kind.perm);
    if (e.folder || kind.folder || kind.symlink || perm == plainFilePerm) return;
    if (!e.written && !writersDone_) {
      writersIdle_(lock);  // the writers hold nothing more by now, as a rule: the directory comes last
      writersDone_ = true;
    }
    if (!e.written) return;
    if (files_.changeMode(rel, perm, name)) {
      inStep_ = false;  // the pass tries again and reports it
      return;
    }
    e.givenMode = uint16_t(perm);
  }

 private:
  const std::string& root_;
  Beneath& files_;
  std::mutex& mu_;
  const std::function<void(std::unique_lock<std::mutex>&)>& writersIdle_;
  Streamed& out_;
  Streamed::Walk walk_;  // at the streamed entry the next central one should be
  bool inStep_ = true;   // the entries have followed the local headers so far
  bool writersDone_ = false;
};

// What the reader of local headers met: where it stopped (after the last entry, the offset of the
// central directory), the headers it read and the bytes of their names.
struct Read {
  int64_t offset = 0;
  size_t headers = 0, nameBytes = 0;
};

// Reads the central directory that starts at offset as it arrives, into out.central (its names only), and gives each file
// the writers have finished by then the execute bits the directory names (ModeGiver). Leaves
// out.central empty at anything readCentralDirectory would not take on; unzip's pass then reads the
// directory itself and does all that is left.
void readCentral(Arriving& in, int64_t offset, const std::string& root, Beneath& files,
                 const std::atomic<bool>* cancel, std::mutex& mu,
                 const std::function<void(std::unique_lock<std::mutex>&)>& writersIdle, const Read& read,
                 Streamed& out) {
  CentralDirectory cd;
  cd.offset = uint64_t(offset);
  // As a rule the directory has an entry for each local header, with the same name: room for them at
  // once, so that neither grows by copying.
  cd.entries.reserve(read.headers);
  cd.bytes.reserve(read.nameBytes);
  ArrivingBytes b(in, offset);
  ModeGiver modes(root, files, mu, writersIdle, out);
  for (;;) {
    if (cancel && cancel->load()) return;
    if (!b.have(4)) return;  // cut short: the pass will say so
    if (std::memcmp(b.at(), "PK\x01\x02", 4) != 0) {
      if (b.parsed() == 0) return;  // the reader stopped before the directory: nothing to take
      break;                        // the end records
    }
    if (!b.have(kCentralHeaderLength)) return;
    const size_t length = centralEntryLength(b.at());
    if (!b.have(length)) return;
    CentralEntry c;
    if (readCentralEntry(b.window(), b.pos, cd.offset, c) != length) return;
    const std::string_view name(b.window().data() + c.nameAt, c.nameLength);
    c.nameAt = uint32_t(cd.bytes.size());
    cd.bytes.append(name);
    cd.entries.push_back(c);
    b.pos += length;
    modes.entry(c, name);
  }
  cd.length = b.parsed();
  out.central = std::move(cd);
}

}  // namespace

namespace {

// Entries of this many compressed bytes or more are written while they arrive.
constexpr uint64_t kStreamFrom = 1 << 20;

// Reads the local headers from the start of the archive in order and hands each file entry to the
// writers, which write it as its bytes arrive (one whose sizes follow its data, it writes itself); stops
// at the first entry it does not take on.
Read readEntries(Arriving& in, const std::string& root, const std::atomic<bool>* cancel, Beneath& folders,
                    Writers& writers) {
  std::optional<uint64_t> free = freeBytes(root);
  FilesSeen seen;
  uint64_t declared = 0;
  Read read;
  int64_t& offset = read.offset;  // of the next local header
  while (!writers.stopped()) {
    if (cancel && cancel->load()) break;
    Local l;
    if (!readLocal(in, offset, l)) break;
    read.headers++;
    read.nameBytes += l.name.size();
    // Encrypted: the central directory's pass.
    if ((l.flags & 0x0001) != 0) break;
    // The CRC and sizes after the data (bit 3): only a deflate stream's end says where the data ends.
    const bool described = (l.flags & 0x0008) != 0;
    if (described && l.method != 8) break;
    if (!described) offset = l.data + int64_t(l.compressed);

    EntryPath where = entryPath(root, l.name);
    if (where.kind == EntryPath::Kind::outside || where.kind == EntryPath::Kind::unholdable) break;
    const bool folder = !l.name.empty() && l.name.back() == '/';
    if (described && (where.kind == EntryPath::Kind::skip || folder)) break;
    if (where.kind == EntryPath::Kind::skip) {
      writers.skipped(offset);
      continue;
    }
    // Two entries on one file: which one wins is the archive's order, which writers side by side would
    // not keep.
    if (!folder && !seen.insert(sameFileKey(where.rel))) break;
    if (described) {
      // Written here: the next header is known only once its stream has ended. No more than the space
      // left, since only the central directory declares its size.
      uint64_t size = 0;
      const uint64_t limit = !free ? UINT64_MAX : *free > declared ? *free - declared : 0;
      const int64_t end = writers.writeDescribed(l, where.rel, limit, &size);
      if (end < 0) break;
      declared += size;
      offset = end;
      continue;
    }
    const size_t index = writers.record(l, where.rel, folder);
    if (folder) {
      if (folders.makeFolders(where.rel, l.name)) break;
      writers.written(index, offset);
      continue;
    }
    if (l.method != 0 && l.method != 8) break;
    if (l.method == 0 && l.compressed != l.size) break;
    declared += l.size;
    if (free && declared > *free) break;
    // A small entry is handed out once all of its bytes are here, so that a download that breaks off
    // leaves nothing of it, not even its folders; a large one is written while it arrives, and removed
    // if its bytes stop.
    if (l.compressed < kStreamFrom && !in.waitFor(offset)) break;
    writers.push(index, offset, std::move(l), std::move(where.rel));
  }
  return read;
}

}  // namespace

// One thread reads the local headers in order and hands each entry to the writers; an entry that fails
// stops the reading, and the writers finish what they hold.
void streamEntries(Arriving& in, const std::string& dest, const std::atomic<bool>* cancel, Streamed& out) {
  const std::string root = sys::cleanPath(dest);
  Writers writers(in, root, cancel, out, unpackThreads());
  Beneath folders(root);
  const Read read = readEntries(in, root, cancel, folders, writers);
  writers.close();
  if (!writers.stopped()) {
    auto writersIdle = [&](std::unique_lock<std::mutex>& lock) { writers.waitIdle(lock); };
    readCentral(in, read.offset, root, folders, cancel, writers.mutex(), writersIdle, read, out);
  }
  writers.finish();
}

}  // namespace kiln::fetch
