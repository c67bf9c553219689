// libzip over an open descriptor, read at explicit offsets, and one entry copied out of it.
#include "fetch/zip_reading.h"

#include <cerrno>

#include "sys/files.h"
#include "sys/path.h"

namespace kiln::fetch {

// Dereferences without a check, so zipLibrary must have succeeded before anything here runs.
const ZipApi& zl() {
  return *zipLibrary();
}

std::string zipErrorText(int code) {
  zip_error_t err;
  zl().error_init_with_code(&err, code);
  // Copied into a string before error_fini, since libzip's text may belong to err.
  std::string text = zl().error_strerror(&err);
  zl().error_fini(&err);
  return text;
}

namespace {

// A read-only libzip source over an open descriptor, read at explicit offsets: every thread's archive
// reads the one file without sharing a position, and a seek is only a number.
struct FdSource {
  int fd;
  int64_t size;
  int64_t pos = 0;
  zip_error_t error;
};

// Answers libzip's requests on one FdSource. A failure is left in s->error and reported as -1;
// libzip then fetches the details with ZIP_SOURCE_ERROR.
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
      // Moves on by what was really read, which may be less than len; 0 tells libzip that the data
      // has ended.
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
    // The state dies with its source, but the descriptor stays open: other readings use it too.
    case ZIP_SOURCE_FREE:
      zl().error_fini(&s->error);
      delete s;
      return 0;
    case ZIP_SOURCE_SEEK: {
      // data holds an offset and its origin; libzip turns them into a position from the start, or
      // sets the error when that falls outside the file.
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
  // No source took the state over, so it is freed here; once a source exists, freeing that source
  // deletes the state through ZIP_SOURCE_FREE.
  if (!src) {
    zl().error_fini(&state->error);
    delete state;
  }
  zip_t* za = src ? zl().open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  // A successful open hands the source to the archive; after a failed one it is still ours to
  // free.
  if (!za && src) zl().source_free(src);
  *code = zl().error_code_zip(&err);
  zl().error_fini(&err);
  return za;
}

}  // namespace

ZipReadings::~ZipReadings() {
  // Discard closes without writing anything back and frees the archive's source with it.
  for (zip_t* za : all_) zl().discard(za);
}

Error ZipReadings::openFirst() {
  if (!all_.empty()) return {};
  int code = 0;
  zip_t* za = openArchive(fd_, size_, &code);
  if (!za) return Error::msg("open " + zipPath_ + ": " + zipErrorText(code), ErrorKind::badArchive);
  all_.push_back(za);
  return {};
}

void ZipReadings::openUpTo(unsigned total) {
  // Does nothing before openFirst. With one reading open and a total of 4, it opens three more.
  while (!all_.empty() && all_.size() < total) {
    int code = 0;
    zip_t* more = openArchive(fd_, size_, &code);
    if (!more) return;  // the first reading worked, so this is memory; fewer threads do as well
    all_.push_back(more);
  }
}

Error sizeWrong(std::string_view name) {
  return Error::msg(std::string(name) + ": the archive's size for this file is wrong", ErrorKind::badArchive);
}

Error extractEntry(zip_t* za, zip_uint64_t index, std::string_view name, Beneath& out, std::string_view rel,
                   unsigned perm, std::vector<char>& buffer, const std::atomic<bool>* cancel) {
  zip_stat_t sb;
  zl().stat_init(&sb);
  // The declared size is required, as the copy below is measured against it.
  if (zl().stat_index(za, index, 0, &sb) != 0 || !(sb.valid & ZIP_STAT_SIZE)) {
    return Error::msg("open " + std::string(name) + ": " + zl().strerror(za));
  }
  zip_file_t* zf = zl().fopen_index(za, index, 0);
  if (!zf) return Error::msg("open " + std::string(name) + ": " + zl().strerror(za));
  // Closes the entry on every way out, including a createFile that fails.
  struct EntryCloser {
    zip_file_t* zf;
    ~EntryCloser() { zl().fclose(zf); }
  } closer{zf};

  const int fd = KILN_TRY_VALUE(out.createFile(rel, perm, name));
  std::string path = sys::joinPath({out.root(), rel});
  // Closes the output and passes on the first error; one from this close would only hide it.
  auto fail = [&](Error err) {
    (void)sys::closeFile(fd, path);
    return err;
  };
  zip_uint64_t written = 0;
  for (;;) {
    if (cancel && cancel->load()) return fail(Error::msg("cancelled", ErrorKind::cancelled));
    zip_int64_t n = zl().fread(zf, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) return fail(Error::msg("read " + std::string(name) + ": " + zl().file_strerror(zf)));
    // Compared before writing, and by subtraction: written never exceeds sb.size, so this cannot
    // wrap. With a size of 10 and 8 written, a block of 3 exceeds the remaining 2 and none of it
    // reaches the file.
    if (zip_uint64_t(n) > sb.size - written) return fail(sizeWrong(name));
    written += zip_uint64_t(n);
    if (Error err = sys::writeAll(fd, std::string_view(buffer.data(), size_t(n)), path)) {
      out.noteLocal(err);
      return fail(err);
    }
  }
  // The loop catches data that is too long; this catches data that ended early.
  if (written != sb.size) return fail(sizeWrong(name));
  if (Error err = out.setMode(fd, rel, perm)) return fail(err);
  // Returns directly instead of through fail, which would close the descriptor a second time, when
  // another thread may already have been given its number.
  if (Error err = sys::closeFile(fd, path)) {
    out.noteLocal(err);
    return err;
  }
  return {};
}

}  // namespace kiln::fetch
