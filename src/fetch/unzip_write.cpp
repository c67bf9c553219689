// The writing stages of unzip: the fix-up of the files written while the archive arrived, then the
// extraction of the rest, each shared out over threads with the first failure in the archive's order
// as its error.
#include <climits>
#include <memory>
#include <mutex>

#include "fetch/threads.h"
#include "fetch/unpack.h"
#include "fetch/unzip_entry.h"
#include "fetch/unzip_stages.h"
#include "fetch/zip_reading.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kiln::fetch {
namespace {

// The first failure, in the archive's order, among entries done side by side. Every entry before it is
// still done, so the error is the one a single thread would have met first.
class FirstFailure {
 public:
  // Records the failure of entry at, unless one before it failed already.
  void note(size_t at, Error err) {
    std::lock_guard<std::mutex> lock(mu_);
    if (at >= at_) return;
    at_ = at;
    err_ = std::move(err);
    first_ = at;
  }
  // Records a failed step of b, whose fault says whose it is: a refusal of the system (its words the
  // reason) and a link on the way (the build folder's doing, the whole text the reason) are the disk's,
  // anything else the archive's.
  void note(size_t at, Error err, const Beneath& b) {
    switch (b.fault()) {
      case UnpackFault::local:
        return note(at, diskFault(std::move(err), b.cause()));
      case UnpackFault::link:
        return note(at, diskFault(std::move(err), ""));
      default:
        return note(at, std::move(err).withKind(ErrorKind::badArchive));
    }
  }
  // Whether entry at comes after the first failure: a thread leaves it undone.
  bool after(size_t at) const { return at >= first_; }
  // The failure, once the threads have ended; success when none failed.
  Error err() { return std::move(err_); }

 private:
  std::mutex mu_;  // guards the failure
  size_t at_ = SIZE_MAX;
  Error err_;
  std::atomic<size_t> first_{SIZE_MAX};
};

// What a file written while the archive arrived still needs once the central directory is known.
enum class Fix {
  none,
  remove,  // the entry is a link: the file goes
  folder,  // the entry is a folder that its local header did not show: the file becomes the folder
  mode,    // the file gets its execute bits
};

unsigned fileMode(const Planned& p) {
  return filePerm(p.kind.perm);
}

Fix fixOf(const Planned& p) {
  if (!p.streamed) return Fix::none;
  if (p.kind.symlink) return Fix::remove;
  if (p.kind.folder) return p.streamedAsFile ? Fix::folder : Fix::none;
  const unsigned has = p.givenMode ? p.givenMode : plainFilePerm;  // what the file was written or given
  return fileMode(p) != has ? Fix::mode : Fix::none;
}

Error applyFix(const Planned& p, Beneath& fixes) {
  switch (fixOf(p)) {
    case Fix::remove:
      return fixes.removeFile(p.rel(), p.name());
    case Fix::folder:
      KILN_TRY(fixes.removeFile(p.rel(), p.name()));
      return fixes.makeFolders(p.rel(), p.name());
    case Fix::mode:
      return fixes.changeMode(p.rel(), fileMode(p), p.name());
    case Fix::none:
      break;
  }
  return {};
}

bool cancelled(const UnzipOptions& o) {
  return o.cancel && o.cancel->load();
}

// One extracting thread's folder walker, buffer and reading of the archive (libzip's, or its own
// copier over the central directory).
struct Extractor {
  Beneath out;
  std::vector<char> buffer;
  zip_t* za;
  std::unique_ptr<EntryCopier> copier;
};

// libzip for the entries that the copier leaves: one reading, opened at the first such entry, taken by
// one thread at a time. Such entries are the odd ones (another method, a broken entry), so one will do.
class Leftovers {
 public:
  explicit Leftovers(ZipReadings& archives) : archives_(archives) {}
  Error extract(const Planned& p, Beneath& out, unsigned perm, const std::atomic<bool>* cancel) {
    std::lock_guard<std::mutex> lock(mu_);
    KILN_TRY(archives_.openFirst());
    return extractEntry(archives_.first(), p.index, p.name(), out, p.rel(), perm, buffer_, cancel);
  }

 private:
  std::mutex mu_;  // guards the reading and the buffer
  ZipReadings& archives_;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
};

// Writes the file entry p through the copier, or through libzip when the copier leaves it.
Error copyPlanned(const Planned& p, const CentralDirectory& cd, int archive, int64_t size, Extractor& x,
                  Leftovers& leftovers, const std::atomic<bool>* cancel) {
  const unsigned perm = fileMode(p);
  const int fd = KILN_TRY_VALUE(x.out.createFile(p.rel(), perm, p.name()));
  std::string path = sys::joinPath({x.out.root(), p.rel()});
  Error err;
  switch (x.copier->copy(archive, size, cd.entries[p.index], fd, path, cancel, &err)) {
    case EntryCopier::Outcome::whole:
      break;
    case EntryCopier::Outcome::writeFail:
      (void)sys::closeFile(fd, path);
      x.out.noteLocal(err);
      return err;
    case EntryCopier::Outcome::cancelled:
      (void)sys::closeFile(fd, path);
      return Error::msg("cancelled", ErrorKind::cancelled);
    case EntryCopier::Outcome::leave:
      (void)sys::closeFile(fd, path);
      return leftovers.extract(p, x.out, perm, cancel);
  }
  if (Error e = x.out.setMode(fd, p.rel(), perm)) {
    (void)sys::closeFile(fd, path);
    return e;
  }
  if (Error e = sys::closeFile(fd, path)) {
    x.out.noteLocal(e);
    return e;
  }
  return {};
}

}  // namespace

bool streamedAndDone(const Planned& p) {
  return p.streamed && fixOf(p) == Fix::none;
}

unsigned threadsFor(size_t count, unsigned asked) {
  return asked > 0 ? asked : unpackThreads(count);
}

Error fixStreamed(const Plan& plan, const std::string& root, unsigned threads) {
  std::vector<size_t> toFix;
  for (size_t at = 0; at < plan.entries.size(); at++) {
    if (fixOf(plan.entries[at]) != Fix::none) toFix.push_back(at);
  }
  // The streamed files are distinct paths, so the fixes are shared out like the extraction.
  FirstFailure failure;
  shareOut(
      toFix.size(), threadsFor(toFix.size(), threads), [&](unsigned) { return Beneath(root); },
      [&](size_t k, Beneath& fixes) {
        const size_t at = toFix[k];
        if (failure.after(at)) return false;
        Error err = applyFix(plan.entries[at], fixes);
        if (!err) return true;
        failure.note(at, std::move(err), fixes);
        return false;
      });
  return failure.err();
}

Error extractPlanned(const Plan& plan, const CentralDirectory* cd, int archive, int64_t size,
                     const std::string& root, ZipReadings& archives, const UnzipOptions& o) {
  size_t toWrite = 0;
  for (const Planned& p : plan.entries) toWrite += p.kind.folder || p.streamed ? 0 : 1;
  const unsigned threads = plan.sameFile ? 1 : threadsFor(toWrite, o.threads);
  // With the central directory read, every thread shares it and copies entries itself; without, each
  // thread has a reading of its own, which holds libzip's own copy of the directory.
  if (!cd) archives.openUpTo(threads);
  Leftovers leftovers(archives);
  // Every entry before the first failing one is still done, so the error returned is that entry's, as
  // one thread would have found it; a thread that is busy further on finishes its entry.
  FirstFailure failure;
  auto makeExtractor = [&](unsigned thread) {
    if (cd) return Extractor{Beneath(root), {}, nullptr, std::make_unique<EntryCopier>()};
    return Extractor{Beneath(root), std::vector<char>(1 << 16), archives.at(thread), nullptr};
  };
  shareOut(plan.entries.size(), cd ? threads : unsigned(archives.count()), makeExtractor, [&](size_t at, Extractor& x) {
    if (failure.after(at)) return false;
    const Planned& p = plan.entries[at];
    if (cancelled(o)) {
      failure.note(at, Error::msg("cancelled", ErrorKind::cancelled));
      return false;
    }
    if (p.rel().empty()) {
      failure.note(at, Error::msg(std::string(p.name()) + ": a path outside the folder", ErrorKind::badArchive));
      return false;
    }
    if (p.streamed) return true;
    Error err = p.kind.folder ? x.out.makeFolders(p.rel(), p.name())
                : cd          ? copyPlanned(p, *cd, archive, size, x, leftovers, o.cancel)
                              : extractEntry(x.za, p.index, p.name(), x.out, p.rel(), fileMode(p), x.buffer, o.cancel);
    if (!err) return true;
    if (cancelled(o)) {
      failure.note(at, std::move(err).withKind(ErrorKind::cancelled));
    } else {
      failure.note(at, std::move(err), x.out);
    }
    return false;
  });
  return failure.err();
}

}  // namespace kiln::fetch
