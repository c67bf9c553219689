// Reading the central directory without libzip. Every check libzip makes when it opens an archive is
// made here too, most of them stricter, so that what this reader accepts libzip would read the same way;
// anything else is left to libzip.
#include "fetch/central_directory.h"

#include <algorithm>
#include <cstring>

#include "sys/files.h"

namespace kiln::fetch {

namespace {

constexpr uint32_t kEndMagic = 0x06054b50, kEnd64Magic = 0x06064b50, kLocatorMagic = 0x07064b50,
                   kCentralMagic = 0x02014b50;
constexpr size_t kEndLen = 22, kLocatorLen = 20, kEnd64Len = 56, kCentralLen = 46, kLocalLen = 30;
// The tail that libzip searches for the end record: the longest comment, the record, the Zip64 locator.
constexpr size_t kTailLen = 65535 + kEndLen + kLocatorLen;
constexpr uint32_t kNo32 = 0xFFFFFFFFu;  // "in the Zip64 field"

bool readAll(int fd, int64_t offset, char* buf, size_t n) {
  for (size_t done = 0; done < n;) {
    int64_t got = sys::readAt(fd, offset + int64_t(done), buf + done, n - done);
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

// Whether libzip gives the text as it is: printable ASCII (tabs and line ends too) and sequences shaped
// like UTF-8, by libzip's own test. Anything else libzip takes for CP437 and converts.
bool takenAsIs(std::string_view s) {
  const auto* u = reinterpret_cast<const unsigned char*>(s.data());
  size_t i = 0;
  // Eight bytes at a time while they are all printable ASCII (no high bit, none below 32).
  for (uint64_t w; i + 8 <= s.size(); i += 8) {
    std::memcpy(&w, u + i, 8);
    if (((w | (w - 0x2020202020202020u)) & 0x8080808080808080u) != 0) break;
  }
  for (; i < s.size(); i++) {
    unsigned char c = u[i];
    if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t') continue;
    size_t more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (more == 0 || i + more >= s.size()) return false;
    for (size_t j = 1; j <= more; j++) {
      if ((u[i + j] & 0xC0) != 0x80) return false;
    }
    i += more;
  }
  return true;
}

}  // namespace

size_t readCentralEntry(const std::string& b, size_t at, uint64_t cdOffset, CentralEntry& c) {
  if (b.size() - at < kCentralLen) return 0;
  const char* h = b.data() + at;
  if (le32(h) != kCentralMagic) return 0;
  c.opsys = uint8_t(le16(h + 4) >> 8);
  c.flags = le16(h + 8);
  c.method = le16(h + 10);
  c.crc = le32(h + 16);
  c.compressed = le32(h + 20);
  c.size = le32(h + 24);
  const size_t nameLen = le16(h + 28), extraLen = le16(h + 30), commentLen = le16(h + 32);
  const uint16_t disk = le16(h + 34);
  c.external = le32(h + 38);
  c.localOffset = le32(h + 42);
  if (b.size() - at - kCentralLen < nameLen + extraLen + commentLen) return 0;
  // Encrypted (traditional, strong or AES), or on another disk.
  if ((c.flags & 0x0041) != 0 || c.method == 99 || disk != 0) return 0;
  c.nameAt = uint32_t(at + kCentralLen);
  c.nameLength = uint32_t(nameLen);
  std::string_view name(h + kCentralLen, nameLen), extra(h + kCentralLen + nameLen, extraLen),
      comment(h + kCentralLen + nameLen + extraLen, commentLen);
  // libzip refuses a name or comment flagged UTF-8 that is not (bit 11), and converts a name it guesses
  // is CP437.
  if (!takenAsIs(name) || ((c.flags & 0x0800) != 0 && !takenAsIs(comment))) return 0;

  // The extra fields must parse to their exact end. The Zip64 one holds, in this order, the sizes and
  // the offset that the header has no room for, and nothing else.
  const bool bigSize = c.size == kNo32, bigCompressed = c.compressed == kNo32,
             bigOffset = c.localOffset == kNo32;
  bool zip64 = false;
  for (size_t x = 0; x < extra.size();) {
    if (extra.size() - x < 4) return 0;
    const uint16_t id = le16(extra.data() + x), len = le16(extra.data() + x + 2);
    if (extra.size() - x - 4 < len) return 0;
    const char* d = extra.data() + x + 4;
    if (id == 0x7075 || id == 0x6375) return 0;  // a Unicode name or comment, which libzip would take
    if (id == 0x0001 && (bigSize || bigCompressed || bigOffset)) {
      if (zip64 || len != 8 * (size_t(bigSize) + size_t(bigCompressed) + size_t(bigOffset))) return 0;
      zip64 = true;
      if (bigSize) c.size = le64(d), d += 8;
      if (bigCompressed) c.compressed = le64(d), d += 8;
      if (bigOffset) c.localOffset = le64(d);
    }
    x += 4 + size_t(len);
  }
  if ((bigSize || bigCompressed || bigOffset) && !zip64) return 0;
  // The local header lies before the directory.
  if (c.localOffset > cdOffset || cdOffset - c.localOffset < kLocalLen) return 0;
  return kCentralLen + nameLen + extraLen + commentLen;
}

size_t centralEntryLength(const char* h) {
  if (le32(h) != kCentralMagic) return 0;
  return kCentralLen + size_t(le16(h + 28)) + le16(h + 30) + le16(h + 32);
}

EntryKind entryKind(uint8_t opsys, uint32_t attr, std::string_view name) {
  // The systems that made an entry, as zip numbers them.
  constexpr uint8_t kDos = 0, kUnix = 3, kNtfs = 10, kVfat = 14, kMac = 19;
  EntryKind k;
  switch (opsys) {
    case kUnix:
    case kMac: {
      // The archive's own Unix mode bits, whatever system unpacks it.
      constexpr unsigned kTypeMask = 0170000, kFolder = 0040000, kLink = 0120000;
      unsigned mode = attr >> 16;
      k.folder = (mode & kTypeMask) == kFolder;
      k.symlink = (mode & kTypeMask) == kLink;
      k.perm = uint16_t(mode & 0777);
      break;
    }
    case kDos:
    case kNtfs:
    case kVfat:
      k.folder = (attr & 0x10) != 0;
      k.perm = k.folder ? 0777 : 0666;
      if (attr & 0x01) k.perm = uint16_t(k.perm & ~0222u);  // read-only
      break;
    default:
      break;
  }
  if (!name.empty() && name.back() == '/') k.folder = true;
  return k;
}

std::optional<CentralDirectory> readCentralDirectory(int fd, int64_t size, CentralDirectory* arrived) {
  if (size < int64_t(kEndLen)) return std::nullopt;
  const size_t tailLen = size_t(std::min<int64_t>(size, int64_t(kTailLen)));
  const int64_t tailAt = size - int64_t(tailLen);
  std::string tail(tailLen, '\0');
  if (!readAll(fd, tailAt, tail.data(), tailLen)) return std::nullopt;

  // The end record: the only signature where libzip looks (it leaves room for the locator in a full
  // tail). With two, which one libzip takes depends on what each leads to.
  size_t end = std::string::npos;
  for (size_t at = tailLen >= kTailLen ? kLocatorLen : 0; at + kEndLen <= tailLen; at++) {
    if (le32(tail.data() + at) != kEndMagic) continue;
    if (end != std::string::npos) return std::nullopt;
    end = at;
  }
  if (end == std::string::npos) return std::nullopt;
  const char* e = tail.data() + end;
  const uint16_t disk = le16(e + 4), cdDisk = le16(e + 6), onDisk = le16(e + 8), total = le16(e + 10);
  const uint32_t cdSize32 = le32(e + 12), cdOffset32 = le32(e + 16);
  // Nothing after the comment.
  if (end + kEndLen + le16(e + 20) != tailLen) return std::nullopt;

  uint64_t count = total, cdSize = cdSize32, cdOffset = cdOffset32;
  uint64_t cdEnd = uint64_t(tailAt) + end;  // where the directory ends: at the end record
  if (end >= kLocatorLen && le32(e - kLocatorLen) == kLocatorMagic) {
    const char* l = e - kLocatorLen;
    const uint64_t locatorAt = cdEnd - kLocatorLen, end64At = le64(l + 8);
    if (le32(l + 4) != 0 || le32(l + 16) > 1) return std::nullopt;  // another disk
    if (end64At > locatorAt || locatorAt - end64At < kEnd64Len) return std::nullopt;
    char r[kEnd64Len];
    if (end64At >= uint64_t(tailAt)) {
      std::memcpy(r, tail.data() + (end64At - uint64_t(tailAt)), kEnd64Len);
    } else if (!readAll(fd, int64_t(end64At), r, kEnd64Len)) {
      return std::nullopt;
    }
    // The Zip64 end record, right before its locator.
    if (le32(r) != kEnd64Magic || le64(r + 4) + 12 != locatorAt - end64At) return std::nullopt;
    if (le32(r + 16) != 0 || le32(r + 20) != 0 || le64(r + 24) != le64(r + 32)) return std::nullopt;
    count = le64(r + 32);
    cdSize = le64(r + 40);
    cdOffset = le64(r + 48);
    cdEnd = end64At;
    // The plain record says the same or "see Zip64".
    auto same16 = [](uint16_t v, uint64_t want) { return v == 0xFFFF || v == want; };
    auto same32 = [](uint32_t v, uint64_t want) { return v == kNo32 || v == want; };
    if (!same16(disk, 0) || !same16(cdDisk, 0) || !same16(onDisk, count) || !same16(total, count) ||
        !same32(cdSize32, cdSize) || !same32(cdOffset32, cdOffset)) {
      return std::nullopt;
    }
  } else if (disk != 0 || cdDisk != 0 || onDisk != total) {
    return std::nullopt;
  }
  // The directory runs right up to the end record.
  if (cdOffset > cdEnd || cdSize != cdEnd - cdOffset) return std::nullopt;

  if (arrived && arrived->offset == cdOffset && arrived->length == cdSize && arrived->entries.size() == count) {
    return std::move(*arrived);
  }
  // The directory is read in pieces of a megabyte, and only the names are kept: a large archive's
  // directory never sits in memory whole.
  CentralDirectory cd;
  cd.offset = cdOffset;
  cd.length = cdSize;
  constexpr size_t kPiece = 1 << 20, kLongestHeader = kCentralLen + 3 * 65535;
  std::string piece;
  uint64_t pieceAt = cdOffset;  // where piece starts in the archive
  size_t at = 0;                // the next header in piece
  auto refill = [&] {
    piece.erase(0, at);
    pieceAt += at;
    at = 0;
    const uint64_t from = pieceAt + piece.size();
    const size_t n = size_t(std::min<uint64_t>(kPiece, cdEnd - from));
    const size_t had = piece.size();
    piece.resize(had + n);
    if (from >= uint64_t(tailAt)) {
      std::memcpy(piece.data() + had, tail.data() + (from - uint64_t(tailAt)), n);
      return true;
    }
    return readAll(fd, int64_t(from), piece.data() + had, n);
  };
  cd.entries.reserve(size_t(std::min<uint64_t>(count, cdSize / kCentralLen)));
  // The names take at most what the headers' fixed parts leave; reserved at once, the text is never
  // copied to grow.
  cd.bytes.reserve(size_t(cdSize - std::min<uint64_t>(cdSize, cd.entries.capacity() * kCentralLen)));
  while (pieceAt + at < cdEnd) {
    if (piece.size() - at < kLongestHeader && pieceAt + piece.size() < cdEnd && !refill()) return std::nullopt;
    // More headers than the end record counts: Info-ZIP's count modulo 65536, which libzip reads its way.
    if (cd.entries.size() == count) return std::nullopt;
    CentralEntry c;
    size_t length = readCentralEntry(piece, at, cdOffset, c);
    if (length == 0) return std::nullopt;
    c.nameAt = uint32_t(cd.bytes.size());
    cd.bytes.append(piece, at + kCentralLen, c.nameLength);
    cd.entries.push_back(c);
    at += length;
  }
  if (cd.entries.size() != count) return std::nullopt;
  return cd;
}

}  // namespace kiln::fetch
