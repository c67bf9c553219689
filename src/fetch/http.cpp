#include "fetch/http.h"

#include "fetch/curl_api.h"
#include "fetch/transfer.h"

namespace kiln::fetch {
namespace {

size_t appendBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

}  // namespace

Result<Response> request(const std::string& url, long timeoutSeconds) {
  Transfer t(url);
  if (t.unusable()) return t.unusable();
  Response r;
  curl()->easy_setopt(t.handle(), CURLOPT_TIMEOUT, timeoutSeconds);
  curl()->easy_setopt(t.handle(), CURLOPT_WRITEFUNCTION, &appendBody);
  curl()->easy_setopt(t.handle(), CURLOPT_WRITEDATA, &r.body);
  if (CURLcode rc = curl()->easy_perform(t.handle()); rc != CURLE_OK) return t.failure(rc);
  r.status = t.status();
  r.statusText = t.statusText();
  return r;
}

Result<std::string> get(const std::string& url) {
  Response r = KILN_TRY_VALUE(request(url, 20));
  if (r.status != 200) return Error::msg(url + ": " + r.statusText);
  return std::move(r.body);
}

}  // namespace kiln::fetch
