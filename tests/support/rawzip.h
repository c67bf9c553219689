// Zip archives written byte by byte, for the archives no well-behaved writer makes: duplicate names,
// CRCs and sizes that lie, entries that share their data, archives cut short.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kiln::testing {

struct RawEntry {
  std::string name;
  std::string data;                      // stored as it is (no compression)
  unsigned mode = 0100644;               // Unix mode in the external attributes
  std::optional<uint32_t> crc;           // the CRC-32 written; default: the data's real one
  std::optional<uint32_t> size;          // both sizes written; default: the data's length
  std::optional<size_t> sharesDataWith;  // the central entry points at that entry's local header
  uint16_t flags = 0;                    // general purpose bits, in both headers (0x01 encrypted)
};

struct RawLayout {
  // Both headers' sizes and the local header offsets in Zip64 extra fields, the counts, size and offset
  // of the central directory in a Zip64 end record with its locator.
  bool zip64 = false;
  std::string comment;  // the archive's comment, after the end record
};

// An entry of `data` in `name`, with its true CRC and sizes.
inline RawEntry rawFile(std::string name, std::string data, unsigned mode = 0100644) {
  RawEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.mode = mode;
  return e;
}

// An entry whose headers both declare `size` bytes, whatever its data.
inline RawEntry rawLyingSize(std::string name, std::string data, uint32_t size) {
  RawEntry e = rawFile(std::move(name), std::move(data));
  e.size = size;
  return e;
}

// The archive's bytes: local headers with the data, the central directory, its end record.
std::string rawZip(const std::vector<RawEntry>& entries, const RawLayout& layout = {});

// The CRC-32 of data, as zip uses it.
uint32_t crc32Of(const std::string& data);

// data as a raw deflate stream at zlib's compression level (zlib's is the writer zip archives mostly come
// from); empty if zlib fails.
std::string rawDeflate(const std::string& data, int level = 6);

}  // namespace kiln::testing
