#include "fetch/transfer.h"

#include "fetch/curl_api.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <new>
#include <string_view>

#include "fetch/url.h"
#include "sys/proxy.h"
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

// Response headers past this are no answer of a code host.
constexpr size_t maxHeaderBytes = 1 << 20;

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

constexpr std::string_view securePrefix = "the secure connection to ";

// The codes of a secure channel that could not be made: the handshake, the certificate and its checks.
bool secureChannel(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string secureFailureSentence(const Error& err) {
  if (err.kind() != ErrorKind::secure) return "";
  // The link of the chain that the transfer made, however far it was wrapped.
  for (const Error* e = &err; e; e = e->cause()) {
    std::string text = e->text();
    if (!startsWith(text, securePrefix)) continue;
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return "T" + text.substr(1) + ". A proxy or security program may be in the way.";
  }
  return "";
}

Transfer::Transfer(const std::string& url) : url_(url) {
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
  // onHeader holds each redirect to the rule; an https address leaves https in any case.
  std::optional<Address> first = parseAddress(url);
  curl()->easy_setopt(h_, CURLOPT_REDIR_PROTOCOLS_STR, first && first->scheme == "https" ? "https" : "http,https");
  curl()->easy_setopt(h_, CURLOPT_USERAGENT, "kiln-installer");
  curl()->easy_setopt(h_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl()->easy_setopt(h_, CURLOPT_HEADERDATA, this);
  // The proxy of the system's settings (Windows: the user's Internet Options); elsewhere libcurl reads
  // the proxy environment variables itself.
  if (auto proxy = sys::systemProxy(url)) {
    curl()->easy_setopt(h_, CURLOPT_PROXY, proxy->proxy.c_str());
    curl()->easy_setopt(h_, CURLOPT_NOPROXY, proxy->noProxy.c_str());
  }
#ifdef _WIN32
  // Schannel checks revocation; a network that cannot reach the revocation servers would otherwise fail
  // every download with a reason no user can act on.
  curl()->easy_setopt(h_, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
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
  if (t->headerBytes_ > maxHeaderBytes) {
    t->headersTooLarge_ = true;
    return 0;
  }
  if (startsWithNoCase(line, "retry-after:")) {
    std::string_view v = trimSpace(line.substr(12));
    long secs = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), secs);
    if (ec == std::errc() && end == v.data() + v.size() && secs >= 0) t->retryAfter_ = secs;
  }
  if (t->code_ >= 300 && t->code_ < 400 && startsWithNoCase(line, "location:")) {
    std::string_view to = trimSpace(line.substr(9));
    if (!t->redirectAllowed(to)) {
      t->refusedRedirect_.assign(to);
      return 0;
    }
  }
  if (startsWith(line, "HTTP/")) {
    // "HTTP/1.1 404 Not Found\r\n": everything after the protocol; each response starts anew, so the
    // final response of a redirect chain wins.
    size_t sp = line.find(' ');
    std::string_view rest =
        sp == std::string_view::npos ? std::string_view() : trimSpace(line.substr(sp + 1));
    t->statusText_.assign(rest);
    t->retryAfter_ = -1;
    t->code_ = 0;
    (void)std::from_chars(rest.data(), rest.data() + rest.size(), t->code_);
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

bool Transfer::redirectAllowed(std::string_view location) const {
  // A relative address keeps the scheme and host of the one before, which passed already.
  std::string absolute;
  if (startsWith(location, "//")) {
    std::optional<Address> now = parseAddress(url_);
    absolute = (now ? now->scheme : std::string("https")) + ":" + std::string(location);
  } else if (location.find("://") != std::string_view::npos &&
             location.find("://") < location.find_first_of("/?#")) {
    absolute.assign(location);
  } else {
    return true;
  }
  std::optional<Address> to = parseAddress(absolute);
  if (!to || to->user) return false;
  if (to->scheme == "https") return true;
  std::optional<Address> first = parseAddress(url_);
  return first && first->scheme == "http" && loopbackHost(first->host) && loopbackHost(to->host);
}

Error Transfer::failure(CURLcode code) const {
  if (!refusedRedirect_.empty()) {
    return Error::msg("the code host sent the request on to an address that is not secure: " + refusedRedirect_,
                      ErrorKind::insecure);
  }
  if (headersTooLarge_) return Error::msg("the answer's headers are too large", ErrorKind::badAnswer);
  std::string text = curl()->easy_strerror(code);
  std::string detail = errbuf_;
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  if (secureChannel(code)) {
    // The general text of these ("SSL peer certificate or SSH remote key was not OK") says less than the
    // detail, which names the certificate's fault.
    std::optional<Address> to = parseAddress(url_);
    return Error::wrap(std::string(securePrefix) + (to ? to->host : url_) + " failed",
                       Error::msg(detail.empty() ? text : detail))
        .withKind(ErrorKind::secure);
  }
  // The detail often ends with the general text already.
  if (!detail.empty()) text = detail.find(text) != std::string::npos ? detail : text + ": " + detail;
  ErrorKind kind = ErrorKind::unreachable;
  switch (code) {
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_OUT_OF_MEMORY:  // libcurl's answer to a single giant header
      kind = ErrorKind::badAnswer;
      break;
    default:
      // Once a successful response has begun, a failure is one of its body.
      if (status() == 200) kind = ErrorKind::cutOff;
      break;
  }
  return Error::msg(text, kind);
}

}  // namespace kiln::fetch
