/*
 * Copies one archive entry into an open file: the central directory's record leads to the local
 * header, the header to the data, and the data is read in chunks and stored or inflated. Both
 * methods write through one lambda, which enforces the declared size and keeps the CRC. The chunk
 * buffer and the inflater are reused from call to call, so one object can serve only one copy at a
 * time. Any outcome but whole may leave part of the data in the output.
 */
#include "fetch/unzip_entry.h"

#include <algorithm>

#include "sys/files.h"

namespace kiln::fetch {

EntryCopier::EntryCopier() : packed_(1 << 18), inflater_(1 << 18) {}

EntryCopier::~EntryCopier() = default;

EntryCopier::Outcome EntryCopier::copy(int archive, int64_t size, const CentralEntry& c, int out,
                                       const std::string& path, const std::atomic<bool>* cancel, Error* err) {
  constexpr uint32_t kLocalMagic = 0x04034b50;
  constexpr size_t kLocalLength = 30;
  // Encrypted, or a method other than stored and deflated: libzip's.
  if ((c.flags & 1) != 0 || (c.method != 0 && c.method != 8)) return Outcome::leave;
  // Stored data is copied as it is, so its two sizes have to agree.
  if (c.method == 0 && c.compressed != c.size) return Outcome::leave;
  if (c.method == 8) inflater_.reset();
  char h[kLocalLength];
  // The first comparison keeps the unsigned subtraction from wrapping. With size 100 and offset 80
  // only 20 bytes remain, too few for the 30 of the header.
  if (c.localOffset > uint64_t(size) || uint64_t(size) - c.localOffset < kLocalLength) return Outcome::leave;
  if (sys::readAt(archive, int64_t(c.localOffset), h, kLocalLength) != int64_t(kLocalLength) ||
      le32(h) != kLocalMagic) {
    return Outcome::leave;
  }
  // The name and extra lengths come from the local header, whose extra field may differ from the
  // central one. Offset 100 with lengths 9 and 28 puts the data at 167.
  const uint64_t data = c.localOffset + kLocalLength + le16(h + 26) + le16(h + 28);
  if (data > uint64_t(size) || uint64_t(size) - data < c.compressed) return Outcome::leave;

  uint32_t crc = 0;
  uint64_t readIn = 0, written = 0;
  bool streamEnd = false;
  // Writes n bytes of the entry's data; false when they pass the declared size or the write fails.
  auto put = [&](const char* p, size_t n, Outcome* why) {
    // Checked before writing, so written never passes c.size and the subtraction cannot wrap.
    if (n > c.size - written) {
      *why = Outcome::leave;
      return false;
    }
    crc = crc32(crc, p, n);
    written += n;
    if (Error e = sys::writeAll(out, std::string_view(p, n), path)) {
      *err = std::move(e);
      *why = Outcome::writeFail;
      return false;
    }
    return true;
  };
  Outcome why = Outcome::leave;
  while (readIn < c.compressed && !streamEnd) {
    if (cancel && cancel->load()) return Outcome::cancelled;
    const size_t want = size_t(std::min<uint64_t>(packed_.size(), c.compressed - readIn));
    if (sys::readAt(archive, int64_t(data + readIn), packed_.data(), want) != int64_t(want)) return Outcome::leave;
    readIn += want;
    if (c.method == 0) {
      if (!put(packed_.data(), want, &why)) return why;
      continue;
    }
    switch (inflater_.feed(packed_.data(), want, [&](const char* p, size_t n) { return put(p, n, &why); })) {
      case Inflater::Step::more: break;
      case Inflater::Step::end: streamEnd = true; break;
      case Inflater::Step::bad: return Outcome::leave;
      case Inflater::Step::refused: return why;
    }
  }
  // A deflated stream ends exactly at its declared compressed size; anything else is libzip's to judge.
  if (c.method == 8 && (!streamEnd || inflater_.left() > 0 || readIn < c.compressed)) return Outcome::leave;
  // An empty stored entry skips the loop and is whole when its declared CRC is 0.
  return written == c.size && uint32_t(crc) == c.crc ? Outcome::whole : Outcome::leave;
}

}  // namespace kiln::fetch
