// Unpacking's file-system calls on POSIX systems: every folder on the way to an entry is opened from the
// destination with O_NOFOLLOW | O_DIRECTORY, one element at a time, and files are created with
// O_NOFOLLOW beneath the folder so opened, so a link that a setup left in the build folder (a game folder
// linked in instead of copied) is never written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "fetch/unpack.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kiln::fetch {

struct Beneath::Impl {
  unsigned mask = sys::creationMask();  // taken from every mode given, as the system does at creation
  int root = -1;
  std::string folderRel;  // the folder opened last, relative to the root ("" is the root itself)
  int folder = -1;        // its descriptor, or -1

  ~Impl() {
    if (folder >= 0 && folder != root) ::close(folder);
    if (root >= 0) ::close(root);
  }
  void keep(std::string rel, int fd) {
    if (folder >= 0 && folder != root && folder != fd) ::close(folder);
    folderRel = std::move(rel);
    folder = fd;
  }
};

Beneath::Beneath(std::string root) : root_(std::move(root)), impl_(std::make_unique<Impl>()) {}
Beneath::~Beneath() = default;

Error Beneath::local(const std::string& what, int err) {
  fault_ = UnpackFault::local;
  cause_ = std::strerror(err);
  return Error::fromErrno(what, err);
}

Error Beneath::makeFolders(std::string_view rel, std::string_view entry) {
  fault_ = UnpackFault::none;
  if (impl_->root < 0) {
    // The destination itself is the user's choice (the build folder may well be a link): made and
    // opened as it is named.
    if (Error err = sys::makeDirs(root_, 0777)) {
      noteLocal(err);
      return err;
    }
    impl_->root = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (impl_->root < 0) return local("open " + root_, errno);
    impl_->keep("", impl_->root);
  }
  if (rel == impl_->folderRel) return {};
  if (rel.empty()) {
    impl_->keep("", impl_->root);
    return {};
  }

  // Start from the folder opened last when rel lies inside it: entries come folder by folder.
  int at = impl_->root;
  size_t from = 0;
  const std::string& last = impl_->folderRel;
  if (!last.empty() && rel.size() > last.size() && rel.substr(0, last.size()) == last && rel[last.size()] == '/') {
    at = impl_->folder;
    from = last.size() + 1;
  }
  int owned = -1;  // a descriptor opened on this walk, closed when the next one replaces it
  auto step = [&](int next) {
    if (owned >= 0 && owned != impl_->folder) ::close(owned);
    owned = at = next;
  };
  while (from <= rel.size()) {
    size_t end = rel.find('/', from);
    if (end == std::string_view::npos) end = rel.size();
    std::string elem(rel.substr(from, end - from));
    std::string shown = root_ + "/" + std::string(rel.substr(0, end));
    if (shown.size() >= PATH_MAX) {
      // The archive's name is at fault, not the disk.
      if (owned >= 0 && owned != impl_->folder) ::close(owned);
      return Error::fromErrno("mkdir " + shown, ENAMETOOLONG);
    }
    int fd = ::openat(at, elem.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(at, elem.c_str(), 0777) != 0 && errno != EEXIST) {
        int err = errno;
        if (owned >= 0 && owned != impl_->folder) ::close(owned);
        return local("mkdir " + shown, err);
      }
      fd = ::openat(at, elem.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
      int err = errno;
      struct stat st;
      bool isLink = ::fstatat(at, elem.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      if (owned >= 0 && owned != impl_->folder) ::close(owned);
      if (isLink) return link(entry);
      return local("mkdir " + shown, err == ELOOP ? ENOTDIR : err);
    }
    step(fd);
    from = end + 1;
  }
  impl_->keep(std::string(rel), at);
  return {};
}

Result<int> Beneath::createFile(std::string_view rel, unsigned perm, std::string_view entry, bool replace) {
  fault_ = UnpackFault::none;
  size_t slash = rel.rfind('/');
  std::string folder = slash == std::string_view::npos ? "" : std::string(rel.substr(0, slash));
  std::string leaf(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
  if (impl_->root < 0 || folder != impl_->folderRel) KILN_TRY(makeFolders(folder, entry));
  int fd = ::openat(impl_->folder, leaf.c_str(),
                    O_WRONLY | O_CREAT | (replace ? O_TRUNC : O_EXCL) | O_NOFOLLOW | O_CLOEXEC, mode_t(perm));
  if (fd >= 0) return fd;
  int err = errno;
  struct stat st;
  if (::fstatat(impl_->folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return link(entry);
  }
  if (!replace && err == EEXIST) return existing(entry);
  return local("open " + root_ + "/" + std::string(rel), err);
}

Error Beneath::setMode(int fd, std::string_view rel, unsigned perm) {
  if (::fchmod(fd, mode_t(perm & ~impl_->mask)) != 0)
    return local("chmod " + root_ + "/" + std::string(rel), errno);
  return {};
}

// The folder of rel, opened by makeFolders, and rel's last element.
static std::pair<std::string, std::string> splitRel(std::string_view rel) {
  size_t slash = rel.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(rel)};
  return {std::string(rel.substr(0, slash)), std::string(rel.substr(slash + 1))};
}

Error Beneath::changeMode(std::string_view rel, unsigned perm, std::string_view entry) {
  fault_ = UnpackFault::none;
  auto [folder, leaf] = splitRel(rel);
  if (impl_->root < 0 || folder != impl_->folderRel) KILN_TRY(makeFolders(folder, entry));
  std::string shown = "chmod " + root_ + "/" + std::string(rel);
  int fd = ::openat(impl_->folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? link(entry) : local(shown, errno);
  int rc = ::fchmod(fd, mode_t(perm & ~impl_->mask)), err = errno;
  ::close(fd);
  return rc == 0 ? Error() : local(shown, err);
}

Error Beneath::removeFile(std::string_view rel, std::string_view entry) {
  fault_ = UnpackFault::none;
  auto [folder, leaf] = splitRel(rel);
  if (impl_->root < 0 || folder != impl_->folderRel) KILN_TRY(makeFolders(folder, entry));
  // unlinkat removes a link itself, never what it points to.
  if (::unlinkat(impl_->folder, leaf.c_str(), 0) != 0 && errno != ENOENT) {
    return local("remove " + root_ + "/" + std::string(rel), errno);
  }
  return {};
}

std::optional<uint64_t> freeBytes(const std::string& folder) {
  for (std::string p = sys::cleanPath(folder);;) {
    struct statvfs fs;
    if (::statvfs(p.c_str(), &fs) == 0) return uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
    if (errno != ENOENT) return std::nullopt;
    std::string up = sys::parentPath(p);
    if (up == p) return std::nullopt;
    p = up;
  }
}

}  // namespace kiln::fetch
