// Downloading a repository's archive into a temporary file and unpacking it.
#include "fetch/archive.h"

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <tuple>

#include "fetch/backoff.h"
#include "fetch/curl_api.h"
#include "fetch/hosts.h"
#include "fetch/stream.h"
#include "fetch/transfer.h"
#include "fetch/unpack.h"
#include "fetch/unzip.h"
#include "sys/files.h"
#include "sys/lookup.h"
#include "sys/path.h"
#include "sys/paths.h"
#include "sys/strings.h"

namespace kiln::fetch {
namespace {

using Clock = std::chrono::steady_clock;

// The response body on its way into a temporary "kiln-*.zip", a scratch file that no way out (a closed
// window ending the process, a signal, a crash) leaves behind; it is read back through its descriptor.
// What has arrived is told to the streaming unpacker, which reads the same descriptor at explicit
// offsets while the body is written at explicit offsets too, so that no file position is shared.
class Download {
 public:
  Download(Transfer& t, const FetchOptions& o, Arriving& arriving) : t_(t), o_(o), arriving_(arriving) {}
  ~Download() {
    if (fd_ >= 0) (void)sys::closeFile(fd_, path_);
  }
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  const std::string& path() const { return path_; }
  // The open file, for reading it back.
  int fd() const { return fd_; }
  bool cancelled() const { return o_.cancel && o_.cancel->load(); }
  size_t received() const { return received_; }

  // Creates the temporary file; the error is the system's, unchanged, unless the temporary folder is
  // not there at all, which is said in a sentence of its own (ErrorKind::noFolder).
  Error create() {
    const std::string folder = sys::tempDir();
    auto made = sys::createScratchFile(sys::joinPath({folder, "kiln-"}), ".zip");
    if (!made.ok() && sys::kindOf(folder, true) == sys::FileKind::missing) {
      return fileError =
                 Error::msg("The temporary folder " + folder + " does not exist.", ErrorKind::noFolder);
    }
    if (!made.ok()) return fileError = made.error();
    std::tie(fd_, path_) = *made;
    arriving_.opened(fd_);
    return {};
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* d = static_cast<Download*>(self);
    size_t n = size * count;
    long status = d->t_.status();
    if (status >= 300 && status < 400) return n;  // the body of a redirect that is being followed
    if (status != 200) {
      d->refused = true;
      return 0;
    }
    if (d->fd_ < 0 && d->create()) return 0;
    if (Error err = sys::writeAllAt(d->fd_, int64_t(d->received_), std::string_view(data, n), d->path_)) {
      d->writeError = err;
      return 0;
    }
    d->received_ += n;
    d->arriving_.grew(int64_t(d->received_));
    return n;
  }

  // Reports the archive's bytes written so far, at most four times a second and only when more arrived.
  static int onProgress(void* self, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto* d = static_cast<Download*>(self);
    if (d->cancelled()) return 1;
    if (d->o_.progress && d->received_ > d->reported_) {
      auto now = Clock::now();
      if (now - d->lastReport_ >= std::chrono::milliseconds(250)) {
        d->lastReport_ = now;
        d->reported_ = d->received_;
        d->o_.progress(static_cast<int64_t>(d->received_), total);
      }
    }
    return 0;
  }

  Error fileError;   // the temporary file could not be made
  Error writeError;  // the body could not be written
  bool refused = false;

 private:
  Transfer& t_;
  const FetchOptions& o_;
  Arriving& arriving_;
  std::string path_;
  int fd_ = -1;
  size_t received_ = 0;
  size_t reported_ = 0;
  Clock::time_point lastReport_{};
};

enum class Outcome { done, cancelled, stalled };

// Runs the transfer, looking at least ten times a second for a cancel and for a transfer that has
// received (headers or body) fewer than rate bytes a second over the last stallSeconds.
Outcome perform(Transfer& t, const Download& d, long stallSeconds, long rate, CURLcode& rc) {
  rc = CURLE_OK;
  CURLM* multi = curl()->multi_init();
  if (!multi) {
    rc = CURLE_OUT_OF_MEMORY;
    return Outcome::done;
  }
  curl()->multi_add_handle(multi, t.handle());
  Outcome outcome = Outcome::done;
  // The stretch being measured: since when, and the bytes there were then. A stretch that reaches the
  // rate's bytes starts a new one; one that lasts stallSeconds without it is a stall.
  auto stretchStart = Clock::now();
  size_t stretchBytes = 0;
  const size_t wanted = size_t(std::max(rate, 1L)) * size_t(std::max(stallSeconds, 0L));
  for (;;) {
    if (d.cancelled()) {
      outcome = Outcome::cancelled;
      break;
    }
    int running = 0;
    if (curl()->multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* m = curl()->multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE) rc = m->data.result;
      }
      break;
    }
    auto now = Clock::now();
    const size_t bytes = t.headerBytes() + d.received();
    if (bytes - stretchBytes >= wanted) {
      stretchStart = now;
      stretchBytes = bytes;
    } else if (stallSeconds > 0 && now - stretchStart >= std::chrono::seconds(stallSeconds)) {
      outcome = Outcome::stalled;
      break;
    }
    curl()->multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  curl()->multi_remove_handle(multi, t.handle());
  curl()->multi_cleanup(multi);
  if (rc == CURLE_ABORTED_BY_CALLBACK && d.cancelled()) outcome = Outcome::cancelled;
  return outcome;
}

}  // namespace


namespace {

// "1 KB" for 1024, else the bytes.
std::string rateText(long rate) {
  return rate % 1024 == 0 ? strf("%ld KB", rate / 1024) : strf("%ld bytes", rate);
}

// Downloads and unpacks once; fetch's errors with their kinds. A refusal sets *retryAfter to the
// response's Retry-After (-1: none).
Error download(const std::string& repo, const std::string& ref, const std::string& dest,
               const FetchOptions& options, long* retryAfter) {
  const std::string escapedRef = KILN_TRY_VALUE(escapeRef(ref));
  const std::string url = options.hosts.web + escapeRepo(repo) + "/archive/" + escapedRef + ".zip";

  Transfer t(url);
  if (t.unusable()) return t.unusable();
  Arriving arriving;
  Download d(t, options, arriving);
  // The entries are unpacked as they arrive, on a thread that ends before the download's file closes.
  Streamed streamed;
  struct Streaming {
    Arriving& arriving;
    std::thread thread;
    void finish() {
      arriving.ended();
      if (thread.joinable()) thread.join();
    }
    ~Streaming() { finish(); }
  } streaming{arriving, std::thread([&] { streamEntries(arriving, dest, options.cancel, streamed); })};
  CURL* h = t.handle();
  curl()->easy_setopt(h, CURLOPT_WRITEFUNCTION, &Download::onBody);
  curl()->easy_setopt(h, CURLOPT_WRITEDATA, &d);
  curl()->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl()->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Download::onProgress);
  curl()->easy_setopt(h, CURLOPT_XFERINFODATA, &d);

  // No limit on the whole download, but one that stops arriving fails.
  CURLcode rc;
  Outcome outcome = perform(t, d, options.hosts.stallSeconds, options.hosts.stallRate, rc);
  streaming.finish();
  if (outcome == Outcome::cancelled) return Error::msg("cancelled", ErrorKind::cancelled);
  if (outcome == Outcome::stalled) {
    return Error::msg(strf("downloading %s: less than %s a second for %ld seconds", repo.c_str(),
                           rateText(options.hosts.stallRate).c_str(), options.hosts.stallSeconds),
                      ErrorKind::stalled);
  }
  *retryAfter = t.retryAfter();
  if (d.fileError) return d.fileError.kind() == ErrorKind::noFolder ? d.fileError : diskFault(d.fileError);
  if (d.writeError) return diskFault(Error::wrap("downloading " + repo, d.writeError));
  if (d.refused || (rc == CURLE_OK && t.status() != 200)) {
    return Error::msg("downloading " + repo + ": " + t.statusText()).withKind(ErrorKind::status, int(t.status()));
  }
  if (rc != CURLE_OK) {
    Error why = t.failure(rc);
    if (why.kind() == ErrorKind::unreachable || why.kind() == ErrorKind::secure) return why;
    return Error::wrap("downloading " + repo, std::move(why));
  }
  if (d.path().empty()) {
    if (Error err = d.create()) return diskFault(err);  // an empty body
  }
  if (options.progress) {
    curl_off_t total = 0;
    curl()->easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    options.progress(static_cast<int64_t>(d.received()), total < 0 ? 0 : total);
  }
  if (options.downloaded) options.downloaded();
  UnzipOptions unpacking;
  unpacking.cancel = options.cancel;
  unpacking.fd = d.fd();
  unpacking.streamed = &streamed;
  unpacking.notes = options.notes;
  return unzip(d.path(), dest, unpacking);
}

}  // namespace

Result<Fetched> fetch(const std::string& repo, const std::string& ref, const std::string& dest,
                      const FetchOptions& options) {
  if (sys::isDir(sys::joinPath({dest, ".git"}))) return Fetched::workingCopy;
  // A busy host is asked again; nothing of a refused answer was written.
  Backoff backoff(options.hosts, options.cancel);
  for (;;) {
    long retryAfter = -1;
    Error err = download(repo, ref, dest, options, &retryAfter);
    if (err.kind() == ErrorKind::status && busyStatus(err.status()) && backoff.again(retryAfter)) continue;
    if (options.cancel && options.cancel->load()) return Error::msg("cancelled", ErrorKind::cancelled);
    KILN_TRY(std::move(err));
    return Fetched::unpacked;
  }
}

}  // namespace kiln::fetch
