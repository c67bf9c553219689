#include "fetch/transfer.h"

#include "fetch/curl_api.h"

#include <charconv>
#include <new>
#include <string_view>

#include "sys/strings.h"

namespace kiln::fetch {
namespace {

// HTTP/2 status lines carry no reason phrase; these fill it in so that a status always reads
// "code reason".
std::string_view reasonPhrase(long code) {
  switch (code) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Request Entity Too Large";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

}  // namespace

Transfer::Transfer(const std::string& url) {
  std::string why;
  if (!curl(&why)) {
    h_ = nullptr;
    unusable_ = Error::msg(why);
    return;
  }
  h_ = curl()->easy_init();
  if (!h_) throw std::bad_alloc();
  curl()->easy_setopt(h_, CURLOPT_URL, url.c_str());
  curl()->easy_setopt(h_, CURLOPT_ERRORBUFFER, errbuf_);
  curl()->easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
  curl()->easy_setopt(h_, CURLOPT_FOLLOWLOCATION, 1L);
  curl()->easy_setopt(h_, CURLOPT_MAXREDIRS, 10L);
  curl()->easy_setopt(h_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl()->easy_setopt(h_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl()->easy_setopt(h_, CURLOPT_USERAGENT, "kiln-installer");
  curl()->easy_setopt(h_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl()->easy_setopt(h_, CURLOPT_HEADERDATA, this);
}

Transfer::~Transfer() {
  if (h_) curl()->easy_cleanup(h_);
}

long Transfer::status() const {
  long code = 0;
  if (!h_) return 0;
  curl()->easy_getinfo(h_, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  std::string_view line(data, size * count);
  t->headerBytes_ += line.size();
  if (startsWith(line, "HTTP/")) {
    // "HTTP/1.1 404 Not Found\r\n": everything after the protocol; each response starts anew, so the
    // final response of a redirect chain wins.
    size_t sp = line.find(' ');
    std::string_view rest =
        sp == std::string_view::npos ? std::string_view() : trimSpace(line.substr(sp + 1));
    t->statusText_.assign(rest);
    if (!rest.empty() && rest.find(' ') == std::string_view::npos) {
      long code = 0;
      auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
      if (ec == std::errc() && end == rest.data() + rest.size() && !reasonPhrase(code).empty()) {
        t->statusText_.append(" ").append(reasonPhrase(code));
      }
    }
  }
  return size * count;
}

Error Transfer::failure(CURLcode code) const {
  std::string text = curl()->easy_strerror(code);
  std::string detail = errbuf_;
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  if (detail.empty()) return Error::msg(text);
  // The detail often ends with the general text already.
  if (detail.find(text) != std::string::npos) return Error::msg(detail);
  return Error::msg(text + ": " + detail);
}

}  // namespace kiln::fetch
