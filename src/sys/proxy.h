// The proxy that the user's system settings give for a request. On Windows these are the per-user
// settings that WinHTTP reads (Internet Options' "LAN settings": a fixed proxy with its bypass list, a
// proxy auto-config script, automatic detection). Elsewhere the system's settings are the proxy
// environment variables (https_proxy, no_proxy...), which libcurl reads by itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiln::sys {

// A proxy in libcurl's terms: the proxy ("host:port", empty for none) and the hosts that bypass it
// (CURLOPT_NOPROXY's comma-separated list).
struct Proxy {
  std::string proxy;
  std::string noProxy;
};

// The proxy for url as the system's settings give it; nullopt when they name none, so that the HTTP
// client keeps its own rules (on Linux, the environment variables). Blocks while a proxy auto-config
// script is fetched and run: call it on the request's own thread.
std::optional<Proxy> systemProxy(const std::string& url);

// The proxy of a Windows proxy list for a URL of scheme ("http" or "https"): "http=a:1;https=b:2" gives
// the entry of that scheme, a bare "a:1" serves every scheme; entries may be separated by ";" or white
// space. Empty when the list has none for the scheme.
std::string proxyForScheme(std::string_view list, std::string_view scheme);

// A Windows bypass list ("*.corp.example;10.*;<local>", ";" or white space between entries) in
// CURLOPT_NOPROXY's form ("corp.example,10.0.0.0/8,localhost,127.0.0.1,::1"). "<local>" stands for the
// names without a dot, which libcurl cannot say: the loopback names take its place.
std::string noProxyList(std::string_view bypass);

}  // namespace kiln::sys
