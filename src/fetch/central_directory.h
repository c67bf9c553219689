// An archive's central directory read straight from its file in one or two large reads, for the pass
// after a streamed download, which would otherwise open the archive with libzip only to list it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::fetch {

// The little-endian fields of zip records.
inline uint16_t le16(const void* p) {
  const auto* u = static_cast<const unsigned char*>(p);
  return uint16_t(u[0] | u[1] << 8);
}
inline uint32_t le32(const void* p) {
  return uint32_t(le16(p)) | uint32_t(le16(static_cast<const unsigned char*>(p) + 2)) << 16;
}
inline uint64_t le64(const void* p) {
  return uint64_t(le32(p)) | uint64_t(le32(static_cast<const unsigned char*>(p) + 4)) << 32;
}

// One entry of the central directory, as libzip would give it.
// The fields are ordered so that an entry takes 48 bytes: large archives hold hundreds of thousands.
struct CentralEntry {
  uint32_t nameAt = 0, nameLength = 0;  // in CentralDirectory::bytes
  uint32_t crc = 0;
  uint32_t external = 0;  // external attributes
  uint16_t flags = 0, method = 0;
  uint8_t opsys = 0;                  // the system that made it (the version made by's high byte)
  uint64_t compressed = 0, size = 0;  // from the Zip64 extra field where the header has no room
  uint64_t localOffset = 0;           // of the entry's local header
};

struct CentralDirectory {
  uint64_t offset = 0;  // where the directory starts in the archive
  uint64_t length = 0;  // its bytes there
  // The entries' names, one after the other.
  std::string bytes;
  std::vector<CentralEntry> entries;

  std::string_view name(const CentralEntry& e) const {
    return std::string_view(bytes).substr(e.nameAt, e.nameLength);
  }
};

// The central directory of the archive in fd, which holds size bytes, found the way libzip finds it (the
// end record within the last 64 KiB, after a comment, with the Zip64 locator and end record before it
// when present). nullopt for anything it does not fully take on, where libzip might read otherwise or
// fail: a read error, more than one possible end record, a multi-disk or inconsistent directory, entry
// counts or lengths that do not add up, a comment or trailing bytes that are not exactly the comment,
// an encrypted entry, a name that libzip would convert from CP437 or take from a Unicode extra field,
// an extra field that does not parse exactly. The caller then opens the archive with libzip, so that
// broken archives still get libzip's errors.
// arrived, when given, is the directory as the streaming reader parsed it while it arrived: when the end
// record names exactly that directory (its offset, length and count), it is taken instead of being read
// and parsed again.
std::optional<CentralDirectory> readCentralDirectory(int fd, int64_t size,
                                                     CentralDirectory* arrived = nullptr);

// Parses the central header at b[at], the directory starting at cdOffset in the archive: its entry (the
// name at b[nameAt]) and its whole length, or 0 when it is not taken on (as readCentralDirectory would not).
size_t readCentralEntry(const std::string& b, size_t at, uint64_t cdOffset, CentralEntry& c);

// The whole length of the central header whose first 46 bytes are h (0 when h is no central header).
size_t centralEntryLength(const char* h);
constexpr size_t kCentralHeaderLength = 46;

// What an entry's external attributes say about it.
struct EntryKind {
  bool folder = false;
  bool symlink = false;
  uint16_t perm = 0;  // permission bits
};
EntryKind entryKind(uint8_t opsys, uint32_t attr, std::string_view name);

}  // namespace kiln::fetch
