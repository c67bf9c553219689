#include "check.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sys/wide_windows.h"

namespace kiln::wintest {

std::vector<Case>& cases() {
  static std::vector<Case> all;
  return all;
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TempDir::TempDir() {
  static int counter = 0;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    std::filesystem::path p =
        base / ("kiln-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      path_ = sys::narrow(p.wstring());
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(sys::widen(path_)), ec);
}

void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::path p(sys::widen(path));
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::string readFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(sys::widen(path)), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(sys::widen(path)), ec);
}

bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; i++) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

std::string programFolder() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring self(buf, n);
  return sys::narrow(self.substr(0, self.find_last_of(L"\\/")));
}

std::string childPath() {
  return programFolder() + "\\kiln_child.exe";
}

ScopedEnv::ScopedEnv(const std::string& name, const char* value) : name_(sys::widen(name)) {
  wchar_t buf[32768];
  DWORD n = GetEnvironmentVariableW(name_.c_str(), buf, 32768);
  had_ = n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  old_.assign(buf, n);
  SetEnvironmentVariableW(name_.c_str(), value ? sys::widen(value).c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() {
  SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr);
}

}  // namespace kiln::wintest
