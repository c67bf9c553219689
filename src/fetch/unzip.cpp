// Unpacking a code host archive, stage by stage (unzip_stages.h): the plan, the space check, the fix-up
// of what was written while the archive arrived, the extraction of the rest.
#include "fetch/unzip.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>

#include "fetch/central_directory.h"
#include "fetch/stream.h"
#include "fetch/unpack.h"
#include "fetch/unzip_stages.h"
#include "fetch/zip_reading.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kiln::fetch {
namespace {

Error badArchive(const std::string& zipPath, int code) {
  return Error::msg("open " + zipPath + ": " + zipErrorText(code), ErrorKind::badArchive);
}

// The archive's descriptor when unzip opened it itself.
struct OwnedFd {
  int fd = -1;
  const std::string& path;
  ~OwnedFd() {
    if (fd >= 0) (void)sys::closeFile(fd, path);
  }
};

}  // namespace

Error unzip(const std::string& zipPath, const std::string& dest, const UnzipOptions& o) {
  std::string noLibrary;
  if (!zipLibrary(&noLibrary)) return Error::msg(noLibrary, ErrorKind::disk);

  // The archive is read through one descriptor by every thread.
  OwnedFd owned{-1, zipPath};
  int fd = o.fd;
  if (fd < 0) {
    owned.fd = fd = sys::openFile(zipPath, O_RDONLY);
    if (fd < 0) return badArchive(zipPath, errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN);
  }
  // libzip takes an empty file for an empty archive; a download that delivered nothing is no archive.
  std::optional<int64_t> size = sys::fileSizeOf(fd);
  if (!size) return badArchive(zipPath, ZIP_ER_READ);
  if (*size == 0) return badArchive(zipPath, ZIP_ER_NOZIP);

  // The central directory is read here, once for every thread, and libzip opens the archive only for
  // an entry that the threads' own reading leaves; libzip reads it whenever this reader does not take
  // it on.
  std::optional<CentralDirectory> cd = readCentralDirectory(
      fd, *size, o.streamed && o.streamed->central ? &*o.streamed->central : nullptr);
  ZipReadings archives(fd, *size, zipPath);
  if (!cd) KILN_TRY(archives.openFirst());

  const std::string root = sys::cleanPath(dest);
  Result<Plan> planned = planEntries(cd ? &*cd : nullptr, archives.first(), root, zipPath, o.streamed);
  if (!planned.ok()) return planned.error();
  const Plan& plan = *planned;
  if (o.notes) *o.notes = plan.notes;
  KILN_TRY(checkSpace(plan.needed, root, dest));
  KILN_TRY(fixStreamed(plan, root, o.threads));
  return extractPlanned(plan, cd ? &*cd : nullptr, fd, *size, root, archives, o);
}

}  // namespace kiln::fetch
