/*
 * Turns build-time embedded values into strings the process keeps, and composes the names shown to
 * the user from them. Each value is copied on the first call and returned by reference afterwards;
 * windowTitle builds on productName and version.
 */
#include "app/program_info.h"

#include "app/embedded.h"
#include "sys/product.h"

namespace kiln::app {

const std::string& version() {
  static const std::string v(embedded::version());
  return v;
}

// The static is not const, so an assignment through the reference changes what later callers read.
std::string& commit() {
  static std::string c(embedded::commit());
  return c;
}

const std::string& allValue() {
  static const std::string a(embedded::all());
  return a;
}

const char* archName() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#else
  return "unknown";
#endif
}

bool updateCheckAllowed(const std::string& version, const std::string& shots, bool allGames) {
  return !version.empty() && version[0] == 'v' && shots.empty() && !allGames;
}

std::string productName(bool allGames, bool capitalised) {
  std::string name = allGames ? sys::launcherName : sys::productName;
  // This arithmetic holds only for a first letter from a to z.
  if (capitalised && !name.empty()) name[0] = char(name[0] - 'a' + 'A');
  return name;
}

std::string windowTitle(const std::string& gameTitle, bool allGames) {
  if (gameTitle.empty()) return productName(allGames, true) + " " + version();
  return gameTitle + " \u2014 " + productName(allGames) + " " + version();
}

}  // namespace kiln::app
