// Unpacking a code host archive: the top folder dropped, every entry kept inside the destination,
// folders 0755, files with their execute bits kept, symbolic links and .git insides skipped, nothing
// written through a link already on the disk, no file longer than the archive says.
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fetch/archive.h"
#include "fetch/central_directory.h"
#include "fetch/stream.h"
#include "fetch/unpack.h"
#include "fetch/zip_api.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/strings.h"

namespace kiln::fetch {

namespace {

// libzip, known to be loaded: unzip makes sure of that before anything else.
const ZipApi& zl() {
  return *zipLibrary();
}

std::string zipErrorText(int code) {
  zip_error_t err;
  zl().error_init_with_code(&err, code);
  std::string text = zl().error_strerror(&err);
  zl().error_fini(&err);
  return text;
}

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

// Where the entry lands when the rest of its name (after the top folder) is already clean: elements that
// are neither empty, "." nor "..", and perhaps a folder's trailing slash. Cleaning would leave it as it is
// beneath an absolute root, so it needs none of entryPath's joining and cleaning, which cost most of the
// pass over a large archive's central directory. nullopt for every other name.
std::optional<EntryPath> plainEntryPath(const std::string& root, std::string_view rest) {
  constexpr bool windows = sys::kNativePathRules == sys::PathRules::windows;
  auto separator = [](char c) { return c == '/' || (windows && c == '\\'); };
  if (!sys::isAbsolutePath(root)) return std::nullopt;
  if (separator(rest.back())) rest.remove_suffix(1);
  if (rest.empty()) return std::nullopt;
  std::string rel(rest);
  bool git = false;
  for (size_t from = 0; from <= rel.size();) {
    size_t end = from;
    while (end < rel.size() && !separator(rel[end])) end++;
    std::string_view elem(rel.data() + from, end - from);
    if (elem.empty() || elem == "." || elem == "..") return std::nullopt;
    git = git || elem == ".git";
    if (windows && end < rel.size()) rel[end] = '\\';
    from = end + 1;
  }
  if (git) return EntryPath{};
  return EntryPath{EntryPath::Kind::inside, std::move(rel)};
}

constexpr const char* sizeWrong = ": the archive's size for this file is wrong";

bool cancelled(const UnzipOptions& o) {
  return o.cancel && o.cancel->load();
}

// Writes one file entry to rel beneath the destination with permission perm. The copy stops as soon as
// the data passes its declared size; the data's CRC is checked by the reader at the end.
Error extract(zip_t* za, zip_uint64_t index, std::string_view name, Beneath& out, std::string_view rel,
              unsigned perm, std::vector<char>& buffer, const UnzipOptions& o) {
  zip_stat_t sb;
  zl().stat_init(&sb);
  if (zl().stat_index(za, index, 0, &sb) != 0 || !(sb.valid & ZIP_STAT_SIZE)) {
    return Error::msg("open " + std::string(name) + ": " + zl().strerror(za));
  }
  zip_file_t* zf = zl().fopen_index(za, index, 0);
  if (!zf) return Error::msg("open " + std::string(name) + ": " + zl().strerror(za));
  struct EntryCloser {
    zip_file_t* zf;
    ~EntryCloser() { zl().fclose(zf); }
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
    zip_int64_t n = zl().fread(zf, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) return fail(Error::msg("read " + std::string(name) + ": " + zl().file_strerror(zf)));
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

// A read-only libzip source over an open descriptor, read at explicit offsets: every thread's archive
// reads the one file without sharing a position, and a seek is only a number.
struct FdSource {
  int fd;
  int64_t size;
  int64_t pos = 0;
  zip_error_t error;
};

zip_int64_t fdSourceCall(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<FdSource*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      int64_t n = sys::readAt(s->fd, s->pos, static_cast<char*>(data), size_t(len));
      if (n < 0) {
        zl().error_set(&s->error, ZIP_ER_READ, errno);
        return -1;
      }
      s->pos += n;
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zl().stat_init(st);
      st->size = zip_uint64_t(s->size);
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zl().error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      zl().error_fini(&s->error);
      delete s;
      return 0;
    case ZIP_SOURCE_SEEK: {
      zip_int64_t to =
          zl().source_seek_compute_offset(zip_uint64_t(s->pos), zip_uint64_t(s->size), data, len, &s->error);
      if (to < 0) return -1;
      s->pos = to;
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return s->pos;
    case ZIP_SOURCE_SUPPORTS:
      return zl().source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                             ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                             ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
      zl().error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The archive in the file fd of size bytes; the descriptor stays the caller's.
zip_t* openArchive(int fd, int64_t size, int* code) {
  auto* state = new FdSource{fd, size, 0, {}};
  zl().error_init(&state->error);
  zip_error_t err;
  zl().error_init(&err);
  zip_source_t* src = zl().source_function_create(fdSourceCall, state, &err);
  if (!src) {
    zl().error_fini(&state->error);
    delete state;
  }
  zip_t* za = src ? zl().open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  if (!za && src) zl().source_free(src);
  *code = zl().error_code_zip(&err);
  zl().error_fini(&err);
  return za;
}

struct ArchiveCloser {
  zip_t* za;
  ~ArchiveCloser() {
    if (za) zl().discard(za);
  }
};

// The local headers read while the archive arrived, taken by the central directory's entries by name:
// for each name its first header not yet taken. The headers come in the directory's order as a rule,
// so a cursor finds each one; only where the two orders part is a map made, of the headers left.
class StreamedMatch {
 public:
  explicit StreamedMatch(const Streamed* s) : s_(s), taken_(s ? s->files.size() : 0, false) {}

  // The header that the entry name takes, or nullptr.
  const StreamedEntry* take(std::string_view name) {
    if (!s_) return nullptr;
    const std::vector<StreamedEntry>& all = s_->files;
    if (!mapped_) {
      if (next_ == all.size()) return nullptr;
      if (s_->name(all[next_]) == name) {
        taken_[next_] = true;
        return &all[next_++];
      }
      for (size_t i = all.size(); i-- > next_;)
        byName_[s_->name(all[i])].push_back(i);  // the first at the back
      mapped_ = true;
    }
    auto it = byName_.find(name);
    if (it == byName_.end() || it->second.empty()) return nullptr;
    size_t i = it->second.back();
    it->second.pop_back();
    taken_[i] = true;
    return &all[i];
  }

  // The header that the entry name will take when it is the next one in order, without taking it.
  const StreamedEntry* peek(std::string_view name) const {
    if (!s_ || mapped_ || next_ == s_->files.size() || s_->name(s_->files[next_]) != name) return nullptr;
    return &s_->files[next_];
  }

  // The first header that no entry took, or nullptr.
  const StreamedEntry* untaken() const {
    for (size_t i = 0; i < taken_.size(); i++) {
      if (!taken_[i]) return &s_->files[i];
    }
    return nullptr;
  }

 private:
  const Streamed* s_;
  std::vector<bool> taken_;
  size_t next_ = 0;  // before the map: every header before it is taken, none after
  bool mapped_ = false;
  std::unordered_map<std::string_view, std::vector<size_t>> byName_;
};

// What a file written while the archive arrived still needs once the central directory is known.
enum class Fix {
  none,
  remove,  // the entry is a link: the file goes
  folder,  // the entry is a folder that its local header did not show: the file becomes the folder
  mode,    // the file gets its execute bits
};

// The first failure, in the archive's order, among entries done side by side. Every entry before it is
// still done, so the error is the one a single thread would have met first.
class FirstFailure {
 public:
  // Records the failure of entry at, unless one before it failed already.
  void note(size_t at, Error err, FetchStatus::Why why, std::string cause = "") {
    std::lock_guard<std::mutex> lock(mu_);
    if (at >= at_) return;
    at_ = at;
    err_ = std::move(err);
    why_ = why;
    cause_ = std::move(cause);
    first_ = at;
  }
  // Records a failed step of b, whose fault says whose it is: a refusal of the system (its words the
  // cause) and a link on the way (the build folder's doing, the whole text the cause) are the disk's,
  // anything else the download's.
  void note(size_t at, Error err, const Beneath& b) {
    switch (b.fault()) {
      case UnpackFault::local:
        return note(at, std::move(err), FetchStatus::Why::disk, b.cause());
      case UnpackFault::link: {
        std::string text = err.text();
        return note(at, std::move(err), FetchStatus::Why::disk, std::move(text));
      }
      default:
        return note(at, std::move(err), FetchStatus::Why::download);
    }
  }
  // Whether entry at comes after the first failure: a thread leaves it undone.
  bool after(size_t at) const { return at >= first_; }
  bool any() const { return first_ != SIZE_MAX; }
  // The failure, once the threads have ended.
  Error err() { return std::move(err_); }
  FetchStatus::Why why() const { return why_; }
  std::string cause() { return std::move(cause_); }

 private:
  std::mutex mu_;  // guards the failure
  size_t at_ = SIZE_MAX;
  Error err_;
  FetchStatus::Why why_ = FetchStatus::Why::none;
  std::string cause_;
  std::atomic<size_t> first_{SIZE_MAX};
};

// The threads that extract an archive of this many files: up to four, never more than the cores, and
// one for an archive too small to gain from more.
unsigned threadsFor(size_t files, unsigned asked) {
  if (asked > 0) return asked;
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return unsigned(std::min<size_t>({4, cores, files / 256 + 1}));
}

}  // namespace

std::string sameFileKey(std::string rel) {
#ifdef _WIN32
  for (char& ch : rel) {
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  }
#endif
  return rel;
}

EntryPath entryPath(const std::string& root, std::string_view name) {
  size_t slash = name.find('/');
  if (slash == std::string_view::npos || slash + 1 == name.size()) return {};
  if (std::optional<EntryPath> plain = plainEntryPath(root, name.substr(slash + 1))) return *std::move(plain);
  std::string path = sys::joinPath({root, name.substr(slash + 1)});
  if (!sys::within(root, path) || path == root) return {EntryPath::Kind::outside, ""};
  std::string rel = path.substr(root.size() + (sys::isPathSeparator(root.back()) ? 0 : 1));
  if (insideGit(rel)) return {};
  return {EntryPath::Kind::inside, std::move(rel)};
}

Error unzip(const std::string& zipPath, const std::string& dest, const UnzipOptions& o) {
  auto failed = [&](FetchStatus::Why why, Error err, std::string cause = "") {
    if (o.status) {
      o.status->why = why;
      o.status->cause = std::move(cause);
    }
    return err;
  };
  auto archiveFault = [&](Error err) { return failed(FetchStatus::Why::download, std::move(err)); };
  std::string noLibrary;
  if (!zipLibrary(&noLibrary)) return failed(FetchStatus::Why::disk, Error::msg(noLibrary), noLibrary);

  // The archive is read through one descriptor by every thread.
  int fd = o.fd;
  struct OwnedFd {
    int fd = -1;
    const std::string& path;
    ~OwnedFd() {
      if (fd >= 0) (void)sys::closeFile(fd, path);
    }
  } owned{-1, zipPath};
  if (fd < 0) {
    owned.fd = fd = sys::openFile(zipPath, O_RDONLY);
    if (fd < 0) {
      return archiveFault(
          Error::msg("open " + zipPath + ": " + zipErrorText(errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN)));
    }
  }
  // libzip takes an empty file for an empty archive; a download that delivered nothing is no archive.
  std::optional<int64_t> size = sys::fileSizeOf(fd);
  if (!size) return archiveFault(Error::msg("open " + zipPath + ": " + zipErrorText(ZIP_ER_READ)));
  if (*size == 0) return archiveFault(Error::msg("open " + zipPath + ": " + zipErrorText(ZIP_ER_NOZIP)));
  // After a streamed download the central directory is read here, and libzip opens the archive only
  // when an entry is left to extract; libzip reads it whenever this reader does not take it on.
  std::optional<CentralDirectory> cd;
  if (o.streamed) cd = readCentralDirectory(fd, *size, o.streamed->central ? &*o.streamed->central : nullptr);
  int code = 0;
  zip_t* za = nullptr;
  ArchiveCloser closer{nullptr};
  auto openLibzip = [&]() -> Error {
    closer.za = za = openArchive(fd, *size, &code);
    if (!za) return archiveFault(Error::msg("open " + zipPath + ": " + zipErrorText(code)));
    return {};
  };
  if (!cd) {
    if (Error err = openLibzip()) return err;
  }

  const std::string root = sys::cleanPath(dest);
  const uint64_t count = cd ? cd->entries.size() : uint64_t(zl().get_num_entries(za, 0));

  // The entries to write, worked out first, so that nothing is written when the sum of their declared
  // sizes cannot fit. Files that were written while the archive arrived are held to the central
  // directory here and only get their modes (or go, if the central directory says they are links).
  struct Planned {
    zip_uint64_t index;
    std::string_view name;
    std::string_view rel;  // relative to root, with the system's separator
    EntryKind kind;
    bool streamed = false;        // written while the archive arrived
    bool streamedAsFile = false;  // and as a file (its local header could not say it is a folder)
    unsigned givenMode = 0;       // and given this mode while the central directory arrived
  };
  std::vector<Planned> plan;
  plan.reserve(size_t(count));
  // The paths that the streaming reader did not find already; a deque keeps each one where it is.
  std::deque<std::string> ownRels;
  uint64_t needed = 0;
  StreamedMatch match(o.streamed);
  auto disagree = [&](std::string_view name) {
    return archiveFault(
        Error::msg(std::string(name) + ": the archive's local header and central directory disagree"));
  };
  bool refused = false;
  bool extracts = false;  // an entry is left for libzip to extract
  // Two entries on one file: the later wins, which only one thread keeps.
  std::unordered_set<std::string> files;
  bool sameFile = false;
  for (uint64_t i = 0; i < count; i++) {
    std::string_view name;
    if (cd) {
      name = cd->name(cd->entries[i]);
    } else {
      const char* raw = zl().get_name(za, i, 0);
      if (!raw) return archiveFault(Error::msg("open " + zipPath + ": " + zl().strerror(za)));
      name = raw;
    }
    // A name the streaming reader took lands where it found (the same rules, the same root).
    std::string_view rel;
    if (const StreamedEntry* next = match.peek(name)) {
      rel = o.streamed->rel(*next);
    } else {
      EntryPath where = entryPath(root, name);
      if (where.kind == EntryPath::Kind::skip) continue;
      if (where.kind == EntryPath::Kind::outside) {
        // Refused where it stands: the entries before it are still unpacked.
        plan.push_back({i, name, "", {}});
        refused = true;
        break;
      }
      rel = ownRels.emplace_back(std::move(where.rel));
    }
    // What the central directory says of the entry; known: its size, compressed size, CRC and method
    // all are (libzip may lack one).
    EntryKind kind;
    uint64_t entrySize = 0, compressed = 0;
    uint32_t crc = 0;
    uint16_t method = 0;
    bool sized = true, known = true;
    if (cd) {
      const CentralEntry& c = cd->entries[i];
      kind = entryKind(c.opsys, c.external, name);
      entrySize = c.size;
      compressed = c.compressed;
      crc = c.crc;
      method = c.method;
    } else {
      zip_uint8_t opsys = 0;
      zip_uint32_t attr = 0;
      if (zl().file_get_external_attributes(za, i, 0, &opsys, &attr) < 0) {
        return archiveFault(Error::msg(std::string(name) + ": " + zl().strerror(za)));
      }
      kind = entryKind(opsys, attr, name);
      zip_stat_t sb;
      zl().stat_init(&sb);
      sized = zl().stat_index(za, i, 0, &sb) == 0 && (sb.valid & ZIP_STAT_SIZE);
      constexpr zip_uint64_t all = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
      known = (sb.valid & all) == all;
      entrySize = sb.size;
      compressed = sb.comp_size;
      crc = sb.crc;
      method = sb.comp_method;
    }
    bool streamed = false, asFile = false;
    unsigned given = 0;
    if (const StreamedEntry* e = match.take(name)) {
      if (!known || entrySize != e->size || compressed != e->compressed || crc != e->crc ||
          method != e->method)
        return disagree(name);
      streamed = e->written;
      given = e->givenMode;
      asFile = !e->folder;
    }
    if (kind.symlink && !streamed) continue;
    const bool toExtract = !kind.folder && !streamed;
    if (toExtract && sized) needed = entrySize > UINT64_MAX - needed ? UINT64_MAX : needed + entrySize;
    if (toExtract && !sameFile && !files.insert(sameFileKey(std::string(rel))).second) sameFile = true;
    extracts = extracts || toExtract;
    plan.push_back({i, name, rel, kind, streamed, asFile, given});
  }
  // A local header that the central directory lacks.
  if (const StreamedEntry* e = match.untaken(); e && !refused) return disagree(o.streamed->name(*e));
  if (!za && extracts) {
    if (Error err = openLibzip()) return err;
  }
  if (std::optional<uint64_t> free = freeBytes(root); free && needed > *free) {
    return failed(FetchStatus::Why::space,
                  Error::msg(strf("Not enough free space in %s: %.1f GB needed, %.1f GB free.", dest.c_str(),
                                  double(needed) / 1e9, double(*free) / 1e9)));
  }

  // The planned entries go out in runs of consecutive entries (files of one folder together), taken in
  // order by up to four threads, each with its own reading of the archive and its own folder walker.
  // Every entry before the first failing one is still done, so the error returned is that entry's, as
  // one thread would have found it; a thread that is busy further on finishes its entry.
  FirstFailure failure;
  std::atomic<size_t> next{0};
  constexpr size_t run = 32;

  auto work = [&](zip_t* mine) {
    Beneath out(root);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      size_t from = next.fetch_add(run);
      if (from >= plan.size()) return;
      for (size_t at = from; at < std::min(plan.size(), from + run); at++) {
        if (failure.after(at)) return;
        const Planned& p = plan[at];
        if (cancelled(o)) return failure.note(at, Error::msg("cancelled"), FetchStatus::Why::cancelled);
        if (p.rel.empty()) {
          return failure.note(at, Error::msg(std::string(p.name) + ": a path outside the folder"),
                              FetchStatus::Why::download);
        }
        if (p.streamed) continue;
        Error err = p.kind.folder
                        ? out.makeFolders(p.rel, p.name)
                        : extract(mine, p.index, p.name, out, p.rel, (p.kind.perm & 0111) | 0644, buffer, o);
        if (!err) continue;
        if (cancelled(o)) return failure.note(at, std::move(err), FetchStatus::Why::cancelled);
        return failure.note(at, std::move(err), out);
      }
    }
  };

  // What was written while the archive arrived gets what only the central directory says, before
  // anything else is written: the modes (files were made 0644), and a file where the entry is a link
  // (removed) or a folder that its local header did not show (replaced by the folder). The streamed
  // files are distinct paths, so the fixes are shared out like the extraction; the first failing one in
  // the archive's order gives the error.
  {
    auto fixOf = [](const Planned& p) {
      if (!p.streamed) return Fix::none;
      if (p.kind.symlink) return Fix::remove;
      if (p.kind.folder) return p.streamedAsFile ? Fix::folder : Fix::none;
      const unsigned has = p.givenMode ? p.givenMode : 0644;  // what the file was written or given
      return ((p.kind.perm & 0111) | 0644) != has ? Fix::mode : Fix::none;
    };
    std::vector<size_t> toFix;
    for (size_t at = 0; at < plan.size(); at++) {
      if (fixOf(plan[at]) != Fix::none) toFix.push_back(at);
    }
    FirstFailure fixFailure;
    std::atomic<size_t> fixNext{0};
    auto fix = [&] {
      Beneath fixes(root);
      for (;;) {
        size_t from = fixNext.fetch_add(run);
        if (from >= toFix.size()) return;
        for (size_t k = from; k < std::min(toFix.size(), from + run); k++) {
          const size_t at = toFix[k];
          if (fixFailure.after(at)) return;
          const Planned& p = plan[at];
          Error err;
          switch (fixOf(p)) {
            case Fix::remove:
              err = fixes.removeFile(p.rel, p.name);
              break;
            case Fix::folder:
              err = fixes.removeFile(p.rel, p.name);
              if (!err) err = fixes.makeFolders(p.rel, p.name);
              break;
            case Fix::mode:
              err = fixes.changeMode(p.rel, (p.kind.perm & 0111) | 0644, p.name);
              break;
            case Fix::none:
              break;
          }
          if (!err) continue;
          return fixFailure.note(at, std::move(err), fixes);
        }
      }
    };
    {
      std::vector<std::thread> helpers;
      for (unsigned i = 1; i < threadsFor(toFix.size(), o.threads); i++) helpers.emplace_back(fix);
      fix();
      for (std::thread& t : helpers) t.join();
    }
    if (fixFailure.any()) return failed(fixFailure.why(), fixFailure.err(), fixFailure.cause());
  }

  size_t toWrite = 0;
  for (const Planned& p : plan) toWrite += p.kind.folder || p.streamed ? 0 : 1;
  const unsigned threads = sameFile ? 1 : threadsFor(toWrite, o.threads);
  std::vector<zip_t*> readings;
  struct ReadingsCloser {
    std::vector<zip_t*>& all;
    ~ReadingsCloser() {
      for (zip_t* r : all) zl().discard(r);
    }
  } readingsCloser{readings};
  for (unsigned i = 1; i < threads; i++) {
    zip_t* more = openArchive(fd, *size, &code);
    if (!more) break;  // the first reading worked, so this is memory; fewer threads do as well
    readings.push_back(more);
  }
  {
    std::vector<std::thread> helpers;
    for (zip_t* r : readings) helpers.emplace_back(work, r);
    work(za);
    for (std::thread& t : helpers) t.join();
  }
  if (failure.any()) return failed(failure.why(), failure.err(), failure.cause());
  return {};
}

}  // namespace kiln::fetch
