/*
 * Converts text in two passes, one to ask Windows for the length and one to fill a string of that
 * size. Error codes pass through systemMessage(), which uses narrow(), on their way into an Error.
 */
#include "sys/wide_windows.h"

#include <cstdio>

#include "sys/path.h"
#include "sys/strings.h"

namespace kiln::sys {

std::wstring widen(std::string_view s) {
  // A zero length is an error to the conversion call, so empty text is answered here.
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring widePath(std::string_view path) {
  return widen(longPathForm(path));
}

std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // Windows allocates the buffer, which LocalFree() releases below. Inserts stay unexpanded
  // because no arguments are passed.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text) out = narrow(std::wstring_view(text, n));
  if (text) LocalFree(text);
  out = std::string(trimSystemText(out));
  // Also reached when trimming left nothing of the text.
  if (out.empty()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "error %lu", static_cast<unsigned long>(code));
    out = buf;
  }
  return out;
}

Error systemError(DWORD code) {
  return Error::msg(systemMessage(code));
}

Error lastError() {
  // Call this right after the failed call, before another one overwrites the code.
  return systemError(GetLastError());
}

}  // namespace kiln::sys
