#include "sys/log.h"

#include <fcntl.h>

#include <ctime>

#include "sys/files.h"
#include "sys/path.h"
#include "sys/paths.h"
#include "sys/strings.h"

namespace kiln::sys {

namespace {

// Appends line to path with one write, creating the file (mode 0666 less the umask) when missing; anything
// but a regular file there (a FIFO) drops the line.
void appendLine(const std::string& path, const std::string& line) {
  int fd = openRegular(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd < 0) return;
  (void)writeAll(fd, line, path);
  (void)closeFile(fd, path);
}

}  // namespace

std::string logPath() {
  std::string base = configDir();
  if (base.empty()) base = tempDir();
  std::string dir = joinPath({base, "kiln-launcher"});
  (void)makeDirs(dir, 0777);  // a failure shows when the open fails
  return joinPath({dir, "launcher.log"});
}

std::tm localTime(std::chrono::system_clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &secs);
#else
  localtime_r(&secs, &local);
#endif
  return local;
}

std::string rfc3339(std::chrono::system_clock::time_point t) {
  std::tm local = localTime(t);
#ifdef _WIN32
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  // The local wall-clock fields read as if they were UTC, minus the true time: the zone's offset, with
  // daylight saving time included.
  std::tm fields = local;
  long offset = long(_mkgmtime(&fields) - secs);
#else
  long offset = local.tm_gmtoff;
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  if (offset == 0) return std::string(stamp) + "Z";
  char sign = offset < 0 ? '-' : '+';
  long a = offset < 0 ? -offset : offset;
  return std::string(stamp) + strf("%c%02ld:%02ld", sign, a / 3600, (a / 60) % 60);
}

void note(const std::string& message) {
  appendLine(logPath(), rfc3339(std::chrono::system_clock::now()) + " " + message + "\n");
}

}  // namespace kiln::sys
