// Unpacking a code host archive: the top folder dropped, every entry kept inside the destination,
// folders 0755, files with their execute bits kept, symbolic links skipped.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "fetch/archive.h"
#include "manifest/filepath.h"
#include "sys/files.h"
#include "sys/strings.h"

namespace kiln::fetch {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif
namespace {

// Creates path and its missing parents with mode 0755. Not recursive: an entry name of thousands of
// elements must not exhaust the stack.
Error mkdirAll(const std::string& path) {
  std::string buf = path;  // prefixes are cut off with a NUL, then restored
  struct stat st;
  std::vector<size_t> missing;  // ends of the prefixes to make, deepest first
  for (size_t end = path.size();;) {
    buf[end] = '\0';
    bool there = ::stat(buf.c_str(), &st) == 0;
    if (end < path.size()) buf[end] = '/';
    if (there) {
      if (!S_ISDIR(st.st_mode)) return Error::fromErrno("mkdir " + path.substr(0, end), ENOTDIR);
      break;
    }
    missing.push_back(end);
    size_t slash = end == 0 ? std::string::npos : path.find_last_of('/', end - 1);
    if (slash == std::string::npos || slash == 0) break;
    end = slash;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    size_t end = *it;
    buf[end] = '\0';
    int rc = ::mkdir(buf.c_str(), 0755), err = errno;
    bool made = rc == 0 || (err == EEXIST && ::stat(buf.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    if (end < path.size()) buf[end] = '/';
    if (!made)
      return Error::fromErrno("mkdir " + path.substr(0, end), rc == 0 || err == EEXIST ? ENOTDIR : err);
  }
  return {};
}

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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
      unsigned mode = attr >> 16;
      k.folder = S_ISDIR(mode);
      k.symlink = (mode & S_IFMT) == S_IFLNK;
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
  if (::close(fd) != 0) return Error::fromErrno("close " + path, errno);
  if (::chmod(path.c_str(), perm) != 0) return Error::fromErrno("chmod " + path, errno);
  return {};
}

}  // namespace

Error unzip(const std::string& zipPath, const std::string& dest) {
  // libzip takes an empty file for an empty archive; a download that delivered nothing is no archive.
  struct stat st;
  if (::stat(zipPath.c_str(), &st) == 0 && st.st_size == 0) {
    return Error::msg("open " + zipPath + ": " + zipErrorText(ZIP_ER_NOZIP));
  }
  int code = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &code);
  if (!za) return Error::msg("open " + zipPath + ": " + zipErrorText(code));
  struct ArchiveCloser {
    zip_t* za;
    ~ArchiveCloser() { zip_discard(za); }
  } closer{za};

  const std::string root = manifest::cleanPath(dest);
  const std::string prefix = !root.empty() && root.back() == kSeparator ? root : root + kSeparator;
  std::vector<char> buffer(1 << 16);
  std::string madeFolder;  // the folder most recently known to exist

  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; i++) {
    const char* raw = zip_get_name(za, i, 0);
    if (!raw) return Error::msg("open " + zipPath + ": " + zip_strerror(za));
    std::string_view name(raw);
    size_t slash = name.find('/');
    if (slash == std::string_view::npos || slash + 1 == name.size()) continue;

    std::string rest(name.substr(slash + 1));
    std::replace(rest.begin(), rest.end(), '/', kSeparator);
    std::string path = manifest::cleanPath(prefix + rest);
    if (!startsWith(path, prefix) || path.size() == prefix.size()) {
      return Error::msg(std::string(name) + ": a path outside the folder");
    }
    Result<EntryKind> kind = entryKind(za, i, name);
    if (!kind.ok()) return kind.error();
    if (kind->folder) {
      KILN_TRY(mkdirAll(path));
      continue;
    }
    if (kind->symlink) continue;
    std::string parent = parentOf(path);
    if (parent != madeFolder) {
      KILN_TRY(mkdirAll(parent));
      madeFolder = parent;
    }
    KILN_TRY(extract(za, i, name, path, (kind->perm & 0111) | 0644, buffer));
  }
  return {};
}

}  // namespace kiln::fetch
