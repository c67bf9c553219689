// The central directory reader on any bytes: when it takes the directory on, libzip must open the same
// bytes and list the very same entries (names, systems, attributes, sizes, CRCs, methods), so that the
// pass after a streamed download sees what libzip would have shown it; otherwise libzip reads it.
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "check.h"
#include "fetch/central_directory.h"
#include "sys/files.h"

namespace {

std::string base;  // this process's own folder, made once

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kiln-cd-fuzz-XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    base = pattern;
  }
  const std::string path = base + "/a.zip";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, data, size) == ssize_t(size));
  std::optional<kiln::fetch::CentralDirectory> cd = kiln::fetch::readCentralDirectory(fd, int64_t(size));
  ::close(fd);
  if (!cd) return 0;

  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  FUZZ_CHECK(za != nullptr);
  FUZZ_CHECK(uint64_t(zip_get_num_entries(za, 0)) == cd->entries.size());
  for (size_t i = 0; i < cd->entries.size(); i++) {
    const kiln::fetch::CentralEntry& e = cd->entries[i];
    const char* name = zip_get_name(za, i, 0);
    FUZZ_CHECK(name != nullptr && cd->name(e) == name);
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    FUZZ_CHECK(zip_file_get_external_attributes(za, i, 0, &opsys, &attr) == 0);
    FUZZ_CHECK(opsys == e.opsys && attr == e.external);
    zip_stat_t sb;
    FUZZ_CHECK(zip_stat_index(za, i, 0, &sb) == 0);
    constexpr zip_uint64_t all = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    FUZZ_CHECK((sb.valid & all) == all);
    FUZZ_CHECK(sb.size == e.size && sb.comp_size == e.compressed && sb.crc == e.crc && sb.comp_method == e.method);
    FUZZ_CHECK(e.localOffset + 30 <= size);
  }
  zip_discard(za);
  return 0;
}
