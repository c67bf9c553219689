// Unpacking a code host archive: the top folder dropped, every entry kept inside the destination,
// folders 0755, files with their execute bits kept, symbolic links and .git insides skipped, nothing
// written through a link already on the disk, no file longer than the archive says.
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "fetch/archive.h"
#include "fetch/unpack.h"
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

constexpr const char* sizeWrong = ": the archive's size for this file is wrong";

bool cancelled(const UnzipOptions& o) { return o.cancel && o.cancel->load(); }

// Whether an element of rel is ".git": a working copy's insides that an archive brought along, which
// would make later builds take the folder for a clone of the user's.
bool insideGit(std::string_view rel) {
  for (size_t from = 0; from <= rel.size();) {
    size_t end = from;
    while (end < rel.size() && !sys::isPathSeparator(rel[end])) end++;
    if (rel.substr(from, end - from) == ".git") return true;
    from = end + 1;
  }
  return false;
}

// Writes one file entry to rel beneath the destination with permission perm. The copy stops as soon as
// the data passes its declared size; the data's CRC is checked by the reader at the end.
Error extract(zip_t* za, zip_uint64_t index, std::string_view name, Beneath& out, std::string_view rel,
              unsigned perm, std::vector<char>& buffer, const UnzipOptions& o) {
  zip_stat_t sb;
  zip_stat_init(&sb);
  if (zip_stat_index(za, index, 0, &sb) != 0 || !(sb.valid & ZIP_STAT_SIZE)) {
    return Error::msg("open " + std::string(name) + ": " + zip_strerror(za));
  }
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  if (!zf) return Error::msg("open " + std::string(name) + ": " + zip_strerror(za));
  struct EntryCloser {
    zip_file_t* zf;
    ~EntryCloser() { zip_fclose(zf); }
  } closer{zf};

  Result<int> fd = out.createFile(rel, perm, name);
  if (!fd.ok()) return fd.error();
  std::string path = sys::joinPath({out.root(), rel});
  auto fail = [&](Error err) {
    (void)sys::closeFile(*fd, path);
    return err;
  };
  zip_uint64_t written = 0;
  for (;;) {
    if (cancelled(o)) return fail(Error::msg("cancelled"));
    zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) return fail(Error::msg("read " + std::string(name) + ": " + zip_file_strerror(zf)));
    if (zip_uint64_t(n) > sb.size - written) return fail(Error::msg(std::string(name) + sizeWrong));
    written += zip_uint64_t(n);
    if (Error err = sys::writeAll(*fd, std::string_view(buffer.data(), size_t(n)), path)) {
      out.noteLocal(err);
      return fail(err);
    }
  }
  if (written != sb.size) return fail(Error::msg(std::string(name) + sizeWrong));
  if (Error err = out.setMode(*fd, rel, perm)) return fail(err);
  if (Error err = sys::closeFile(*fd, path)) {
    out.noteLocal(err);
    return err;
  }
  return {};
}

// libzip's own open takes a narrow name; on Windows the UTF-16 source keeps every user folder working.
zip_t* openArchive(const std::string& path, int fd, int* code) {
  if (fd >= 0) {
    // libzip closes the descriptor it is given; the caller keeps its own.
    int own = sys::duplicateFile(fd);
    if (own < 0) {
      *code = ZIP_ER_OPEN;
      return nullptr;
    }
    zip_t* za = zip_fdopen(own, ZIP_RDONLY, code);
    if (!za) (void)sys::closeFile(own, path);
    return za;
  }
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

Error unzip(const std::string& zipPath, const std::string& dest, const UnzipOptions& o) {
  auto failed = [&](FetchStatus::Why why, Error err, std::string cause = "") {
    if (o.status) {
      o.status->why = why;
      o.status->cause = std::move(cause);
    }
    return err;
  };
  auto archiveFault = [&](Error err) { return failed(FetchStatus::Why::download, std::move(err)); };

  // libzip takes an empty file for an empty archive; a download that delivered nothing is no archive.
  std::optional<int64_t> size = o.fd >= 0 ? sys::fileSizeOf(o.fd) : sys::fileSize(zipPath);
  if (size == 0) return archiveFault(Error::msg("open " + zipPath + ": " + zipErrorText(ZIP_ER_NOZIP)));
  int code = 0;
  zip_t* za = openArchive(zipPath, o.fd, &code);
  if (!za) return archiveFault(Error::msg("open " + zipPath + ": " + zipErrorText(code)));
  struct ArchiveCloser {
    zip_t* za;
    ~ArchiveCloser() { zip_discard(za); }
  } closer{za};

  const std::string root = sys::cleanPath(dest);
  const zip_int64_t count = zip_get_num_entries(za, 0);

  // The entries to write, worked out first, so that nothing is written when the sum of their declared
  // sizes cannot fit.
  struct Planned {
    zip_uint64_t index;
    std::string_view name;
    std::string rel;  // relative to root, with the system's separator
    EntryKind kind;
  };
  std::vector<Planned> plan;
  uint64_t needed = 0;
  for (zip_int64_t i = 0; i < count; i++) {
    const char* raw = zip_get_name(za, zip_uint64_t(i), 0);
    if (!raw) return archiveFault(Error::msg("open " + zipPath + ": " + zip_strerror(za)));
    std::string_view name(raw);
    size_t slash = name.find('/');
    if (slash == std::string_view::npos || slash + 1 == name.size()) continue;

    std::string path = sys::joinPath({root, name.substr(slash + 1)});
    if (!sys::within(root, path) || path == root) {
      // Refused where it stands: the entries before it are still unpacked.
      plan.push_back({zip_uint64_t(i), name, "", {}});
      break;
    }
    Result<EntryKind> kind = entryKind(za, zip_uint64_t(i), name);
    if (!kind.ok()) return archiveFault(kind.error());
    if (kind->symlink) continue;
    std::string rel = path.substr(root.size() + (sys::isPathSeparator(root.back()) ? 0 : 1));
    if (insideGit(rel)) continue;
    if (!kind->folder) {
      zip_stat_t sb;
      zip_stat_init(&sb);
      if (zip_stat_index(za, zip_uint64_t(i), 0, &sb) == 0 && (sb.valid & ZIP_STAT_SIZE)) {
        needed = sb.size > UINT64_MAX - needed ? UINT64_MAX : needed + sb.size;
      }
    }
    plan.push_back({zip_uint64_t(i), name, std::move(rel), *kind});
  }
  if (std::optional<uint64_t> free = freeBytes(root); free && needed > *free) {
    return failed(FetchStatus::Why::space,
                  Error::msg(strf("Not enough free space in %s: %.1f GB needed, %.1f GB free.", dest.c_str(),
                                  double(needed) / 1e9, double(*free) / 1e9)));
  }

  Beneath out(root);
  std::vector<char> buffer(1 << 16);
  for (const Planned& p : plan) {
    if (cancelled(o)) return failed(FetchStatus::Why::cancelled, Error::msg("cancelled"));
    if (p.rel.empty()) return archiveFault(Error::msg(std::string(p.name) + ": a path outside the folder"));
    Error err = p.kind.folder
                    ? out.makeFolders(p.rel, p.name)
                    : extract(za, p.index, p.name, out, p.rel, (p.kind.perm & 0111) | 0644, buffer, o);
    if (!err) continue;
    if (cancelled(o)) return failed(FetchStatus::Why::cancelled, err);
    if (out.fault() == UnpackFault::local) return failed(FetchStatus::Why::disk, err, out.cause());
    // A link on the disk is the build folder's doing, not the download's: the whole text is the cause.
    if (out.fault() == UnpackFault::link) return failed(FetchStatus::Why::disk, err, err.text());
    return archiveFault(err);
  }
  return {};
}

}  // namespace kiln::fetch
