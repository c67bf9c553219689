/*
 * Checks the two string parsers, proxyForScheme and noProxyList, against tables of input and
 * expected text, without reading the system's settings.
 */
#include "sys/proxy.h"

#include <gtest/gtest.h>

namespace kiln::sys {
namespace {

// In "http=a.example:80; c.example:8080" https has no entry of its own, so the bare one is
// returned once the list ends.
TEST(Proxy, TheEntryOfAWindowsProxyListForAScheme) {
  struct Case {
    const char *list, *scheme, *proxy;
  } cases[] = {
      {"proxy.school.example:3128", "https", "proxy.school.example:3128"},
      {"http=a.example:80;https=b.example:443", "https", "b.example:443"},
      {"http=a.example:80;https=b.example:443", "http", "a.example:80"},
      {"http=a.example:80; c.example:8080", "https", "c.example:8080"},
      {"ftp=f.example:21", "https", ""},
      {"http://p.example:8080", "https", "http://p.example:8080"},
      {"", "https", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(proxyForScheme(c.list, c.scheme), c.proxy) << c.list << " " << c.scheme;
}

// "192.168.*.*" has two fixed octets, so the prefix is 8 * 2 = 16; "*" has none and passes through
// unchanged.
TEST(Proxy, AWindowsBypassListInLibcurlsForm) {
  struct Case {
    const char *bypass, *noProxy;
  } cases[] = {
      {"*.corp.example;intranet.example", "corp.example,intranet.example"},
      {"<local>", "localhost,127.0.0.1,::1"},
      {"10.*; 192.168.*.*", "10.0.0.0/8,192.168.0.0/16"},
      {"*", "*"},
      {"https://files.example", "files.example"},
      {"web*.example;;ok.example", "ok.example"},  // a wildcard inside a name has no libcurl form
      {"", ""},
  };
  // The streamed input tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(noProxyList(c.bypass), c.noProxy) << c.bypass;
}

}  // namespace
}  // namespace kiln::sys
