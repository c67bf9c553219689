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
  // path() + "/" + rel
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Writes content to path, creating missing parent folders; mode applies to a new file.
void writeFile(const std::string& path, const std::string& content, int mode = 0644);
// The whole file, or "" when it cannot be read.
std::string readFile(const std::string& path);
bool exists(const std::string& path);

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

}  // namespace kiln::testing
