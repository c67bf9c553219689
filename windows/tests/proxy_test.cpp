// The user's proxy settings as WinHTTP reads them (Internet Options' LAN settings, kept in the registry's
// Internet Settings): a request through fetch goes through the proxy they name, and a host on the bypass
// list does not. The proxy is tests/support/connect_proxy.py, which scripts/windows-check.sh starts and
// names in KILN_TEST_PROXY (its port) and KILN_TEST_PROXY_LOG (the Windows path of its log).
#include <vector>

#include "check.h"
#include "fetch/http.h"
#include "support/codehost.h"
#include "sys/proxy.h"
#include "sys/wide_windows.h"

using namespace kiln;
using namespace kiln::wintest;

namespace {

const wchar_t* settingsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const wchar_t* connectionsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// A registry value as it was, put back at the end.
class SavedValue {
 public:
  SavedValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) {
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return;
    DWORD size = 0;
    if (RegQueryValueExW(k, name, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      data_.resize(size);
      had_ = RegQueryValueExW(k, name, nullptr, &type_, data_.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(k);
  }
  ~SavedValue() {
    HKEY k;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key_, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS) return;
    if (had_) {
      RegSetValueExW(k, name_, 0, type_, data_.data(), DWORD(data_.size()));
    } else {
      RegDeleteValueW(k, name_);
    }
    RegCloseKey(k);
  }
  SavedValue(const SavedValue&) = delete;
  SavedValue& operator=(const SavedValue&) = delete;

 private:
  const wchar_t* key_;
  const wchar_t* name_;
  bool had_ = false;
  DWORD type_ = 0;
  std::vector<BYTE> data_;
};

void setValue(const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  HKEY k;
  CHECK(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) == ERROR_SUCCESS);
  CHECK(RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS);
  RegCloseKey(k);
}

void setString(const wchar_t* name, const std::string& value) {
  std::wstring w = sys::widen(value);
  setValue(settingsKey, name, REG_SZ, w.c_str(), DWORD((w.size() + 1) * sizeof(wchar_t)));
}

// Internet Options' "Use a proxy server" with this proxy and bypass list: the values Internet Options
// shows (ProxyEnable, ProxyServer, ProxyOverride) and the connection settings that WinHTTP reads
// (DefaultConnectionSettings: version 0x46, a counter, the flags direct | proxy, then the proxy, the
// bypass list and an empty script address, each a length and its bytes).
void useProxy(const std::string& proxy, const std::string& bypass) {
  DWORD enable = 1;
  setValue(settingsKey, L"ProxyEnable", REG_DWORD, &enable, sizeof enable);
  setString(L"ProxyServer", proxy);
  setString(L"ProxyOverride", bypass);
  std::vector<BYTE> blob;
  auto dword = [&](DWORD v) {
    for (int i = 0; i < 4; i++) blob.push_back(BYTE(v >> (8 * i)));
  };
  auto str = [&](const std::string& s) {
    dword(DWORD(s.size()));
    blob.insert(blob.end(), s.begin(), s.end());
  };
  dword(0x46);
  dword(1);
  dword(0x1 | 0x2);
  str(proxy);
  str(bypass);
  str("");
  for (int i = 0; i < 8; i++) dword(0);
  setValue(connectionsKey, L"DefaultConnectionSettings", REG_BINARY, blob.data(), DWORD(blob.size()));
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

TEST_CASE("the user's proxy settings: requests go through the proxy, and a host on the bypass list does not") {
  std::string port = env("KILN_TEST_PROXY"), log = env("KILN_TEST_PROXY_LOG");
  if (port.empty() || log.empty()) skip("no test proxy (scripts/windows-check.sh starts one)");
  SavedValue enable(settingsKey, L"ProxyEnable"), server(settingsKey, L"ProxyServer"),
      override(settingsKey, L"ProxyOverride"), connection(connectionsKey, L"DefaultConnectionSettings");
  testing::CodeHost host;
  host.serve("/through", "by the proxy");
  host.serve("/around", "past the proxy");

  useProxy("127.0.0.1:" + port, "*.example.invalid;<local>");
  auto p = sys::systemProxy(host.base() + "/through");
  CHECK(p.has_value());
  if (p) {
    CHECK_EQ(p->proxy, "127.0.0.1:" + port);
    CHECK_EQ(p->noProxy, std::string("example.invalid,localhost,127.0.0.1,::1"));
  }
  // <local> bypasses the loopback: a bypass list that names another host sends it through the proxy.
  useProxy("127.0.0.1:" + port, "*.example.invalid");
  auto through = fetch::get(host.base() + "/through");
  CHECK(through.ok());
  if (through.ok()) CHECK_EQ(*through, std::string("by the proxy"));
  CHECK(eventually([&] { return readFile(log).find("GET " + host.base() + "/through ") != std::string::npos; }));

  useProxy("127.0.0.1:" + port, "127.0.0.1");
  auto around = fetch::get(host.base() + "/around");
  CHECK(around.ok());
  if (around.ok()) CHECK_EQ(*around, std::string("past the proxy"));
  CHECK_EQ(host.requestsFor("/around"), 1);
  CHECK(readFile(log).find("/around") == std::string::npos);
}
