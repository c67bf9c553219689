/*
 * Makes temporary folders, reads and writes small files, and overrides process-wide state (the
 * umask and environment variables) for as long as an object lives. The scoped types save the old
 * value when built and put it back when destroyed, so overlapping ones must end in reverse order,
 * as nested scopes do. TempDir asks for the system's temporary folder only while it is built, so a
 * ScopedTempFolder alive at that moment can decide where it lands.
 */
#include "support/files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kiln::testing {
namespace {

// Sets, or with nullptr removes, an environment variable.
void setVariable(const std::string& name, const char* value) {
#ifdef _WIN32
  // On Windows an empty value removes the variable, so null and "" have the same effect here.
  _putenv_s(name.c_str(), value ? value : "");
#else
  if (value) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

}  // namespace

TempDir::TempDir() {
#ifdef _WIN32
  std::random_device rd;
  for (int attempt = 0;; attempt++) {
    fs::path p = fs::temp_directory_path() / ("kiln-test-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory returns false for a folder that already exists, so a name clash leads to
    // another random name and not to a shared folder.
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
    if (attempt > 16) throw std::runtime_error("no temporary folder could be made");
  }
#else
  // mkdtemp overwrites the X's in place, which is why the template is a string of its own that
  // then becomes the path.
  std::string tmpl = (fs::temp_directory_path() / "kiln-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make read-only folders removable again before removing the tree.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // A folder is opened up before the iterator steps into it. Links are skipped because
    // permissions() would follow them and change a target outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms(0755), ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& rel) const {
#ifdef _WIN32
  std::string out = path_ + "\\" + rel;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
#else
  return path_ + "/" + rel;
#endif
}

void writeFile(const std::string& path, const std::string& content, int mode) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  // This has to be asked before the stream opens, since opening creates the file.
  bool fresh = !fs::exists(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  // The mode is set after the content is written, so a read-only mode such as 0444 works, and the
  // umask has no say in it.
  if (fresh) fs::permissions(path, fs::perms(mode), ec);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) {
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling symlink counts as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

#ifdef _WIN32
ScopedUmask::ScopedUmask(unsigned) {}
ScopedUmask::~ScopedUmask() {}
#else
ScopedUmask::ScopedUmask(unsigned mask) : old_(unsigned(::umask(mode_t(mask)))) {}
ScopedUmask::~ScopedUmask() {
  ::umask(mode_t(old_));
}
#endif

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  // had_ tells a variable that was unset from one that was empty. The value is copied because the
  // pointer from getenv may not outlast the change below.
  if (const char* old = std::getenv(name_.c_str())) {
    had_ = true;
    old_ = old;
  }
  setVariable(name_, value);
}

ScopedEnv::~ScopedEnv() {
  setVariable(name_, had_ ? old_.c_str() : nullptr);
}

#ifdef _WIN32
ScopedTempFolder::ScopedTempFolder(const std::string& path) : tmp_("TMP", path.c_str()), temp_("TEMP", path.c_str()) {}
#else
ScopedTempFolder::ScopedTempFolder(const std::string& path) : tmpdir_("TMPDIR", path.c_str()) {}
#endif

}  // namespace kiln::testing
