// Test helpers: temporary folders, small files, environment overrides.
#pragma once

#include <string>

namespace kiln::testing {

// A fresh folder under the temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() and rel joined with the system's separator (rel's own "/" too, on Windows)
  std::string operator/(const std::string& rel) const;

 private:
  std::string path_;
};

// The variables that give the program its configuration folder and its home.
#ifdef _WIN32
inline constexpr const char* kConfigVariable = "APPDATA";
inline constexpr const char* kHomeVariable = "USERPROFILE";
#else
inline constexpr const char* kConfigVariable = "XDG_CONFIG_HOME";
inline constexpr const char* kHomeVariable = "HOME";
#endif

// Writes content to path, creating missing parent folders; mode applies to a new file.
void writeFile(const std::string& path, const std::string& content, int mode = 0644);
// The whole file, or "" when it cannot be read.
std::string readFile(const std::string& path);
bool exists(const std::string& path);

// Sets the process's umask for the object's lifetime (nothing on Windows, which has none to speak of).
class ScopedUmask {
 public:
  explicit ScopedUmask(unsigned mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  unsigned old_ = 0;
};

// Sets (or, with nullptr, unsets) an environment variable for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Points the program's temporary folder at path for the object's lifetime (TMPDIR; TMP and TEMP on
// Windows).
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::string& path);

 private:
#ifdef _WIN32
  ScopedEnv tmp_, temp_;
#else
  ScopedEnv tmpdir_;
#endif
};

}  // namespace kiln::testing
