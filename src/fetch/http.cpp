/*
 * Fetches a URL into memory through libcurl. request() makes one exchange and caps the body at a
 * byte limit; get() repeats it while the host answers busy and Backoff grants another attempt. The
 * write callback shares a Body on request()'s stack, and request() reads the flag left there
 * before it looks at curl's result.
 */
#include "fetch/http.h"

#include "fetch/backoff.h"
#include "fetch/curl_api.h"
#include "fetch/transfer.h"
#include "sys/strings.h"

namespace kiln::fetch {
namespace {

struct Body {
  std::string text;
  size_t maxBytes;
  bool over = false;
};

// libcurl aborts a transfer when this returns another number than the bytes offered, so 0 stops an
// oversized body at once. A body of exactly maxBytes still passes.
size_t appendBody(char* data, size_t size, size_t count, void* self) {
  auto* b = static_cast<Body*>(self);
  if (b->text.size() + size * count > b->maxBytes) {
    b->over = true;
    b->text.resize(b->maxBytes + 1);  // what had arrived, at least: for the size in the reason
    return 0;
  }
  b->text.append(data, size * count);
  return size * count;
}

std::string megabytes(curl_off_t bytes) {
  return strf("%.1f MB", double(bytes) / 1e6);
}

}  // namespace

Result<Response> request(const std::string& url, long timeoutSeconds, const BodyLimit& limit) {
  Transfer t(url);
  if (t.unusable()) return t.unusable();
  Body body{{}, limit.maxBytes};
  curl()->easy_setopt(t.handle(), CURLOPT_TIMEOUT, timeoutSeconds);
  curl()->easy_setopt(t.handle(), CURLOPT_WRITEFUNCTION, &appendBody);
  curl()->easy_setopt(t.handle(), CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl()->easy_perform(t.handle());
  // Comes before the rc check: the aborted write makes rc a failure too, and its text would hide
  // the real reason.
  if (body.over) {
    curl_off_t announced = -1;
    curl()->easy_getinfo(t.handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // With a limit of 4194304 and no announced size (-1), this gives 4194305, shown as "4.2 MB";
    // an announced 9000000 gives "9.0 MB".
    curl_off_t size = announced > curl_off_t(body.text.size()) ? announced : curl_off_t(body.text.size());
    return Error::msg(limit.what + " is too large (" + megabytes(size) + ").", ErrorKind::tooLarge);
  }
  if (rc != CURLE_OK) return t.failure(rc);
  Response r;
  r.status = t.status();
  r.statusText = t.statusText();
  r.retryAfter = t.retryAfter();
  r.body = std::move(body.text);
  return r;
}

Result<std::string> get(const std::string& url, const HostOptions& hosts, const BodyLimit& limit) {
  Backoff backoff(hosts);
  for (;;) {
    Response r = KILN_TRY_VALUE(request(url, 20, limit));
    if (r.status == 200) return std::move(r.body);
    // again() is reached for a busy status alone; once it refuses, the last answer's status
    // becomes the error.
    if (busyStatus(r.status) && backoff.again(r.retryAfter)) continue;
    return Error::msg(url + ": " + r.statusText).withKind(ErrorKind::status, int(r.status));
  }
}

}  // namespace kiln::fetch
