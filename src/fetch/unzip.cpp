// Unpacking a code host archive: the top folder dropped, every entry kept inside the destination,
// folders 0755, files with their execute bits kept, symbolic links skipped.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <vector>

#include "fetch/archive.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/strings.h"
#ifdef _WIN32
#include "sys/wide_windows.h"
#endif

namespace kiln::fetch {

namespace {

std::string zipErrorText(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

// What an entry's external attributes say about it.
struct EntryKind {
  bool folder = false;
  bool symlink = false;
  unsigned perm = 0;  // permission bits
};

Result<EntryKind> entryKind(zip_t* za, zip_uint64_t index, std::string_view name) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attr) < 0) {
    return Error::msg(std::string(name) + ": " + zip_strerror(za));
  }
  EntryKind k;
  switch (opsys) {
    case ZIP_OPSYS_UNIX:
    case ZIP_OPSYS_OS_X: {
      // The archive's own Unix mode bits, whatever system unpacks it.
      constexpr unsigned kTypeMask = 0170000, kFolder = 0040000, kLink = 0120000;
      unsigned mode = attr >> 16;
      k.folder = (mode & kTypeMask) == kFolder;
      k.symlink = (mode & kTypeMask) == kLink;
      k.perm = mode & 0777;
      break;
    }
    case ZIP_OPSYS_DOS:
    case ZIP_OPSYS_WINDOWS_NTFS:
    case ZIP_OPSYS_VFAT:
      k.folder = (attr & 0x10) != 0;
      k.perm = k.folder ? 0777 : 0666;
      if (attr & 0x01) k.perm &= ~0222u;  // read-only
      break;
    default:
      break;
  }
  if (endsWith(name, "/")) k.folder = true;
  return k;
}

// Writes one file entry to path with permission perm; the data's CRC is checked by the reader at the end.
Error extract(zip_t* za, zip_uint64_t index, std::string_view name, const std::string& path, unsigned perm,
              std::vector<char>& buffer) {
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  if (!zf) return Error::msg("open " + std::string(name) + ": " + zip_strerror(za));
  struct EntryCloser {
    zip_file_t* zf;
    ~EntryCloser() { zip_fclose(zf); }
  } closer{zf};

  int fd = sys::openFile(path, O_WRONLY | O_CREAT | O_TRUNC, perm);
  if (fd < 0) return Error::fromErrno("open " + path, errno);
  for (;;) {
    zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      Error err = Error::msg("read " + std::string(name) + ": " + zip_file_strerror(zf));
      ::close(fd);
      return err;
    }
    for (zip_int64_t done = 0; done < n;) {
      ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        Error err = Error::fromErrno("write " + path, errno);
        ::close(fd);
        return err;
      }
      done += w;
    }
  }
#ifndef _WIN32
  // The umask took bits from the mode given at creation; the entry's own bits are set on the open file.
  // (On Windows the mode only says read-only, which openFile already gave.)
  if (::fchmod(fd, mode_t(perm)) != 0) {
    Error err = Error::fromErrno("chmod " + path, errno);
    ::close(fd);
    return err;
  }
#endif
  if (::close(fd) != 0) return Error::fromErrno("close " + path, errno);
  return {};
}

// libzip's own open takes a narrow name; on Windows the UTF-16 source keeps every user folder working.
zip_t* openArchive(const std::string& path, int* code) {
#ifdef _WIN32
  zip_error_t err;
  zip_error_init(&err);
  std::wstring wide = sys::widen(path);
  zip_source_t* src = zip_source_win32w_create(wide.c_str(), 0, -1, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  if (!za && src) zip_source_free(src);
  *code = zip_error_code_zip(&err);
  zip_error_fini(&err);
  return za;
#else
  return zip_open(path.c_str(), ZIP_RDONLY, code);
#endif
}

}  // namespace

Error unzip(const std::string& zipPath, const std::string& dest) {
  // libzip takes an empty file for an empty archive; a download that delivered nothing is no archive.
  if (sys::fileSize(zipPath) == 0) return Error::msg("open " + zipPath + ": " + zipErrorText(ZIP_ER_NOZIP));
  int code = 0;
  zip_t* za = openArchive(zipPath, &code);
  if (!za) return Error::msg("open " + zipPath + ": " + zipErrorText(code));
  struct ArchiveCloser {
    zip_t* za;
    ~ArchiveCloser() { zip_discard(za); }
  } closer{za};

  const std::string root = sys::cleanPath(dest);
  std::vector<char> buffer(1 << 16);
  std::string madeFolder;  // the folder most recently known to exist

  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; i++) {
    const char* raw = zip_get_name(za, i, 0);
    if (!raw) return Error::msg("open " + zipPath + ": " + zip_strerror(za));
    std::string_view name(raw);
    size_t slash = name.find('/');
    if (slash == std::string_view::npos || slash + 1 == name.size()) continue;

    std::string_view rest = name.substr(slash + 1);
    std::string path = sys::joinPath({root, rest});
    if (!sys::within(root, path) || path == root) {
      return Error::msg(std::string(name) + ": a path outside the folder");
    }
    Result<EntryKind> kind = entryKind(za, i, name);
    if (!kind.ok()) return kind.error();
    if (kind->folder) {
      KILN_TRY(sys::makeDirs(path, 0755));
      continue;
    }
    if (kind->symlink) continue;
    std::string parent = sys::parentPath(path);
    if (parent != madeFolder) {
      KILN_TRY(sys::makeDirs(parent, 0755));
      madeFolder = parent;
    }
    KILN_TRY(extract(za, i, name, path, (kind->perm & 0111) | 0644, buffer));
  }
  return {};
}

}  // namespace kiln::fetch
