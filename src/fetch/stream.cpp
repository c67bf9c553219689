// Unpacking while the archive downloads: a reader of local headers that writes each entry it can vouch
// for (whole, CRC and size right) and leaves everything else to unzip's pass over the central directory.
#include "fetch/stream.h"

#include <zlib.h>

#include <cstring>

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
  if (waiting_) cv_.notify_one();
}

void Arriving::ended() {
  std::lock_guard<std::mutex> lock(mu_);
  ended_ = true;
  cv_.notify_one();
}

bool Arriving::waitFor(int64_t end) {
  std::unique_lock<std::mutex> lock(mu_);
  waiting_ = true;
  cv_.wait(lock, [&] { return ended_ || (fd_ >= 0 && size_ >= end); });
  waiting_ = false;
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

namespace {

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }
uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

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

// Copies (stored) or inflates (deflated) the entry's data into fd, no byte past its declared size;
// true when the data was whole, its size the declared one and its CRC right.
bool copyData(Arriving& in, const Local& l, int fd, const std::string& path, const std::atomic<bool>* cancel) {
  std::vector<char> packed(1 << 16), plain(l.method == 8 ? 1 << 17 : 0);
  z_stream z{};
  if (l.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  struct Ender {
    z_stream* z;
    bool on;
    ~Ender() {
      if (on) inflateEnd(z);
    }
  } ender{&z, l.method == 8};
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
    size_t want = size_t(std::min<uint64_t>(packed.size(), l.compressed - readIn));
    int64_t got = in.read(l.data + int64_t(readIn), packed.data(), want);
    if (got != int64_t(want)) return false;
    readIn += want;
    if (l.method == 0) {
      if (!put(packed.data(), want)) return false;
      continue;
    }
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = uInt(want);
    while (z.avail_in > 0 && !streamEnd) {
      z.next_out = reinterpret_cast<Bytef*>(plain.data());
      z.avail_out = uInt(plain.size());
      int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) return false;
      if (!put(plain.data(), plain.size() - z.avail_out)) return false;
      streamEnd = rc == Z_STREAM_END;
    }
    if (streamEnd && (z.avail_in > 0 || readIn < l.compressed)) return false;
  }
  if (l.method == 8 && !streamEnd) return false;
  return written == l.size && uint32_t(crc) == l.crc;
}

}  // namespace

void streamEntries(Arriving& in, const std::string& dest, const std::atomic<bool>* cancel, Streamed& out) {
  const std::string root = sys::cleanPath(dest);
  Beneath files(root);
  std::optional<uint64_t> free = freeBytes(root);
  uint64_t declared = 0;
  for (int64_t offset = 0;;) {
    if (cancel && cancel->load()) return;
    Local l;
    if (!readLocal(in, offset, l)) return;
    // Encrypted, or sizes only after the data (bit 3): the central directory's pass.
    if ((l.flags & 0x0009) != 0) return;
    offset = l.data + int64_t(l.compressed);

    EntryPath where = entryPath(root, l.name);
    if (where.kind == EntryPath::Kind::outside) return;
    if (where.kind == EntryPath::Kind::skip) continue;
    if (!l.name.empty() && l.name.back() == '/') {
      if (files.makeFolders(where.rel, l.name)) return;
      continue;
    }
    out.files.push_back({l.name, l.method, l.compressed, l.size, l.crc, false});
    if (l.method != 0 && l.method != 8) return;
    if (l.method == 0 && l.compressed != l.size) return;
    declared += l.size;
    if (free && declared > *free) return;
    // Nothing of an entry is written before all of its bytes are here, so that a download that breaks
    // off leaves no file cut short.
    if (!in.waitFor(offset)) return;
    Result<int> fd = files.createFile(where.rel, 0644, l.name);
    if (!fd.ok()) return;
    std::string path = sys::joinPath({root, where.rel});
    bool whole = copyData(in, l, *fd, path, cancel) && !files.setMode(*fd, where.rel, 0644);
    if (sys::closeFile(*fd, path) || !whole) return;
    out.files.back().written = true;
  }
}

}  // namespace kiln::fetch
