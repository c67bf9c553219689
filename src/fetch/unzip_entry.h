// One file entry copied out of an archive by its central directory entry, read at explicit offsets from
// the archive's descriptor, without libzip: its local header found, its data stored or inflated, no byte
// past the declared size, the size and CRC checked. Anything it does not take on is left to libzip,
// which then gives that entry its own errors.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "fetch/central_directory.h"
#include "fetch/inflate.h"
#include "sys/error.h"

namespace kiln::fetch {

// One thread's buffers and inflater, kept from entry to entry.
class EntryCopier {
 public:
  EntryCopier();
  ~EntryCopier();
  EntryCopier(const EntryCopier&) = delete;
  EntryCopier& operator=(const EntryCopier&) = delete;

  enum class Outcome {
    whole,      // the file holds the entry's data, its size and CRC the declared ones
    leave,      // not taken on (a header, method, size or CRC that is not as declared): libzip's turn
    writeFail,  // writing the file failed: the error says why
    cancelled,
  };
  // Copies entry c of the archive in archive (size bytes) into out, written to path.
  Outcome copy(int archive, int64_t size, const CentralEntry& c, int out, const std::string& path,
               const std::atomic<bool>* cancel, Error* err);

 private:
  std::vector<char> packed_;
  Inflater inflater_;
};

}  // namespace kiln::fetch
