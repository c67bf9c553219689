#include "sys/proxy.h"

// clang-format off
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include "sys/wide_windows.h"

namespace kiln::sys {
namespace {

// The texts of the user's proxy configuration, freed with it.
struct UserConfig {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG c{};
  UserConfig() = default;
  UserConfig(const UserConfig&) = delete;
  UserConfig& operator=(const UserConfig&) = delete;
  ~UserConfig() {
    for (LPWSTR s : {c.lpszAutoConfigUrl, c.lpszProxy, c.lpszProxyBypass}) {
      if (s) GlobalFree(s);
    }
  }
};

std::string text(LPCWSTR s) {
  return s ? narrow(s) : std::string();
}

// The proxy that a proxy auto-config script (at pac, or found by automatic detection when pac is null)
// gives for url; nullopt when there is no script or it cannot be run, so that the fixed settings apply.
std::optional<Proxy> scriptProxy(const std::string& url, LPCWSTR pac) {
  HINTERNET session = WinHttpOpen(L"kiln-installer", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (pac) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = pac;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  std::optional<Proxy> found;
  if (WinHttpGetProxyForUrl(session, widen(url).c_str(), &options, &info)) {
    Proxy p;
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy) {
      // The script's list ("a:1; b:2"): the first is the one to use.
      p.proxy = proxyForScheme(text(info.lpszProxy), url.rfind("https:", 0) == 0 ? "https" : "http");
      p.noProxy = noProxyList(text(info.lpszProxyBypass));
    }
    found = p;  // no named proxy: the script says DIRECT, so none
  }
  if (info.lpszProxy) GlobalFree(info.lpszProxy);
  if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
  WinHttpCloseHandle(session);
  return found;
}

}  // namespace

std::optional<Proxy> systemProxy(const std::string& url) {
  UserConfig user;
  if (!WinHttpGetIEProxyConfigForCurrentUser(&user.c)) return std::nullopt;
  if (user.c.lpszAutoConfigUrl || user.c.fAutoDetect) {
    if (auto p = scriptProxy(url, user.c.lpszAutoConfigUrl)) return p;
  }
  if (!user.c.lpszProxy) return std::nullopt;
  Proxy p;
  p.proxy = proxyForScheme(text(user.c.lpszProxy), url.rfind("https:", 0) == 0 ? "https" : "http");
  if (p.proxy.empty()) return std::nullopt;
  p.noProxy = noProxyList(text(user.c.lpszProxyBypass));
  return p;
}

}  // namespace kiln::sys
