#include "support/rawzip.h"

#include <zlib.h>

namespace kiln::testing {
namespace {

void put16(std::string& out, uint32_t v) {
  out += char(v & 0xff);
  out += char(v >> 8 & 0xff);
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace

uint32_t crc32Of(const std::string& data) {
  return uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

std::string rawZip(const std::vector<RawEntry>& entries) {
  std::string out;
  std::vector<uint32_t> offsets;
  for (const RawEntry& e : entries) {
    offsets.push_back(uint32_t(out.size()));
    if (e.sharesDataWith) continue;  // no local header of its own
    uint32_t crc = e.crc.value_or(crc32Of(e.data));
    uint32_t size = e.size.value_or(uint32_t(e.data.size()));
    put32(out, 0x04034b50);
    put16(out, 20);    // version needed
    put16(out, 0);     // flags
    put16(out, 0);     // stored
    put16(out, 0);     // time
    put16(out, 0x21);  // date: 1980-01-01
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, uint32_t(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += e.data;
  }
  uint32_t cdStart = uint32_t(out.size());
  for (size_t i = 0; i < entries.size(); i++) {
    const RawEntry& e = entries[i];
    const RawEntry& d = e.sharesDataWith ? entries[*e.sharesDataWith] : e;
    uint32_t offset = e.sharesDataWith ? offsets[*e.sharesDataWith] : offsets[i];
    uint32_t crc = d.crc.value_or(crc32Of(d.data));
    uint32_t size = e.size.value_or(d.size.value_or(uint32_t(d.data.size())));
    put32(out, 0x02014b50);
    put16(out, 3 << 8 | 20);  // made on Unix
    put16(out, 20);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, uint32_t(e.name.size()));
    put16(out, 0);  // extra
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, uint32_t(e.mode) << 16);
    put32(out, offset);
    out += e.name;
  }
  uint32_t cdSize = uint32_t(out.size()) - cdStart;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint32_t(entries.size()));
  put16(out, uint32_t(entries.size()));
  put32(out, cdSize);
  put32(out, cdStart);
  put16(out, 0);
  return out;
}

}  // namespace kiln::testing
