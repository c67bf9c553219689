/*
 * Builds a zip archive in one growing string, whose size at any moment is the offset of the next
 * byte. A first pass writes local headers and data and notes where each began; a second writes the
 * central directory from those offsets, and the end records follow with its measured start and
 * size. Overridden CRCs and sizes are written as given without being checked against the data, so
 * an archive can contradict itself on purpose.
 */
#include "support/rawzip.h"

#include <zlib.h>

namespace kiln::testing {
namespace {

// Zip fields are little-endian: 0x0102 is written as 02 01. Bits above the sixteenth are dropped.
void put16(std::string& out, uint32_t v) {
  out += char(v & 0xff);
  out += char(v >> 8 & 0xff);
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

void put64(std::string& out, uint64_t v) {
  put32(out, uint32_t(v));
  put32(out, uint32_t(v >> 32));
}

}  // namespace

uint32_t crc32Of(const std::string& data) {
  return uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

std::string rawZip(const std::vector<RawEntry>& entries, const RawLayout& layout) {
  const bool z64 = layout.zip64;
  const uint32_t no32 = 0xFFFFFFFFu;
  std::string out;
  std::vector<uint64_t> offsets;
  for (const RawEntry& e : entries) {
    // Recorded for sharing entries too, so that offsets and entries keep the same indices.
    offsets.push_back(out.size());
    if (e.sharesDataWith) continue;  // no local header of its own
    uint32_t crc = e.crc.value_or(crc32Of(e.data));
    uint32_t size = e.size.value_or(uint32_t(e.data.size()));
    put32(out, 0x04034b50);
    put16(out, z64 ? 45 : 20);  // version needed
    put16(out, e.flags);
    put16(out, 0);     // stored
    put16(out, 0);     // time
    put16(out, 0x21);  // date: 1980-01-01
    put32(out, crc);
    // All ones tells the reader to take the real value from the Zip64 extra field.
    put32(out, z64 ? no32 : size);
    put32(out, z64 ? no32 : size);
    put16(out, uint32_t(e.name.size()));
    // 20 bytes: a 2-byte id, a 2-byte length and two 8-byte sizes.
    put16(out, z64 ? 20 : 0);
    out += e.name;
    if (z64) {
      put16(out, 0x0001);
      put16(out, 16);
      put64(out, size);
      put64(out, size);
    }
    // The data goes in at its real length even when the header declares another size.
    out += e.data;
  }
  const uint64_t cdStart = out.size();
  for (size_t i = 0; i < entries.size(); i++) {
    const RawEntry& e = entries[i];
    // Sharing is followed one step only, so the index must name an entry with a local header of
    // its own. The CRC comes from that entry, while a size set on this one wins over the other's.
    const RawEntry& d = e.sharesDataWith ? entries[*e.sharesDataWith] : e;
    uint64_t offset = e.sharesDataWith ? offsets[*e.sharesDataWith] : offsets[i];
    uint32_t crc = d.crc.value_or(crc32Of(d.data));
    uint32_t size = e.size.value_or(d.size.value_or(uint32_t(d.data.size())));
    put32(out, 0x02014b50);
    // The high byte, 3, marks a Unix host, which makes the mode in the external attributes
    // meaningful.
    put16(out, 3 << 8 | (z64 ? 45 : 20));  // made on Unix
    put16(out, z64 ? 45 : 20);
    put16(out, e.flags);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, z64 ? no32 : size);
    put32(out, z64 ? no32 : size);
    put16(out, uint32_t(e.name.size()));
    // 28 bytes: the 20 of the local field plus the 8-byte header offset.
    put16(out, z64 ? 28 : 0);  // extra
    put16(out, 0);             // comment
    put16(out, 0);             // disk
    put16(out, 0);             // internal attributes
    // The mode fills the upper half: 0100644 is 0x81A4, so 0x81A40000 is written.
    put32(out, uint32_t(e.mode) << 16);
    put32(out, z64 ? no32 : uint32_t(offset));
    out += e.name;
    if (z64) {
      put16(out, 0x0001);
      put16(out, 24);
      put64(out, size);
      put64(out, size);
      put64(out, offset);
    }
  }
  const uint64_t cdSize = out.size() - cdStart;
  if (z64) {
    const uint64_t end64 = out.size();
    put32(out, 0x06064b50);
    // The record is 56 bytes long; its 4-byte signature and this 8-byte field are not counted.
    put64(out, 44);  // the rest of the record
    put16(out, 3 << 8 | 45);
    put16(out, 45);
    put32(out, 0);  // this disk
    put32(out, 0);  // the directory's disk
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, cdSize);
    put64(out, cdStart);
    put32(out, 0x07064b50);  // the locator
    put32(out, 0);
    put64(out, end64);
    put32(out, 1);  // disks
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, z64 ? 0xFFFF : uint32_t(entries.size() & 0xFFFF));
  put16(out, z64 ? 0xFFFF : uint32_t(entries.size() & 0xFFFF));
  put32(out, z64 ? no32 : uint32_t(cdSize));
  put32(out, z64 ? no32 : uint32_t(cdStart));
  put16(out, uint32_t(layout.comment.size()));
  out += layout.comment;
  return out;
}

std::string rawDeflate(const std::string& data, int level) {
  z_stream z{};
  // Negative window bits leave out zlib's header and checksum, since zip stores the bare deflate
  // stream.
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound is large enough for the whole result, so a single Z_FINISH call can complete it;
  // the string is then cut to the bytes written.
  std::string out(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  int r = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return r == Z_STREAM_END ? out : std::string();
}

}  // namespace kiln::testing
