#include "sys/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "sys/files.h"
#include "sys/paths.h"
#include "sys/strings.h"

namespace kiln::sys {

std::string logPath() {
  std::string base = configDir();
  if (base.empty()) base = tempDir();
  std::string dir = base + "/kiln-launcher";
  (void)makeDirs(dir, 0755);  // a failure shows when the open fails
  return dir + "/launcher.log";
}

std::string rfc3339(std::chrono::system_clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &secs);
  long offset = 0;
  {
    std::tm utc{};
    gmtime_s(&utc, &secs);
    offset = long(std::difftime(std::mktime(&local), std::mktime(&utc)));
    if (local.tm_isdst > 0) offset += 3600;
  }
#else
  localtime_r(&secs, &local);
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
  std::string line = rfc3339(std::chrono::system_clock::now()) + " " + message + "\n";
  int fd = open(logPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

}  // namespace kiln::sys
