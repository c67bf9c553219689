// Reading an archive through libzip, once unzip has made sure the library is loaded: the readings of
// one open file that unzip's threads each take, and one entry copied out of a reading.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/unpack.h"
#include "fetch/zip_api.h"
#include "sys/error.h"

namespace kiln::fetch {

// libzip, known to be loaded.
const ZipApi& zl();

// libzip's text for one of its error codes.
std::string zipErrorText(int code);

// Readings of the archive in the file fd of size bytes, each with its own position; the descriptor stays
// the caller's. All are closed with this.
class ZipReadings {
 public:
  ZipReadings(int fd, int64_t size, const std::string& zipPath) : fd_(fd), size_(size), zipPath_(zipPath) {}
  ~ZipReadings();
  ZipReadings(const ZipReadings&) = delete;
  ZipReadings& operator=(const ZipReadings&) = delete;

  // Opens the first reading, unless it is open; "open <zip>: <libzip's reason>" (ErrorKind::badArchive).
  Error openFirst();
  // Opens more readings, up to total in all, once the first is open; fewer where memory runs out.
  void openUpTo(unsigned total);
  // The first reading, or nullptr before openFirst.
  zip_t* first() const { return all_.empty() ? nullptr : all_[0]; }
  zip_t* at(size_t i) const { return i < all_.size() ? all_[i] : nullptr; }
  // How many readings are open; 1 before openFirst, for the one thread that needs none.
  size_t count() const { return all_.empty() ? 1 : all_.size(); }

 private:
  int fd_;
  int64_t size_;
  const std::string& zipPath_;
  std::vector<zip_t*> all_;
};

// Writes the file entry index of za to rel beneath out's folder with permission perm. The copy stops as
// soon as the data passes its declared size; the reader checks the data's CRC at the end. A failed write
// or close is noted on out as a local fault.
Error extractEntry(zip_t* za, zip_uint64_t index, std::string_view name, Beneath& out, std::string_view rel,
                   unsigned perm, std::vector<char>& buffer, const std::atomic<bool>* cancel);

// "<entry>: the archive's size for this file is wrong"
Error sizeWrong(std::string_view name);

}  // namespace kiln::fetch
