// Unpacking's file-system calls on Windows: each folder on the way to an entry is looked at before it
// is used, and one that is a reparse point (a junction or a symbolic link) ends the entry; files are
// opened with FILE_FLAG_OPEN_REPARSE_POINT, so a link in the file's place is never written through.
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "fetch/unpack.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/wide_windows.h"

namespace kiln::fetch {

// What earlier calls have established, so that entries arriving folder by folder do not have the
// same path elements checked again.
struct Beneath::Impl {
  bool rootMade = false;
  std::string folderRel;  // the folder checked last, relative to the root
  // Needed beside folderRel because an empty folderRel is also the valid path of the root: false
  // means that no folder has been checked yet.
  bool folderKnown = false;
};

Beneath::Beneath(std::string root) : root_(std::move(root)), impl_(std::make_unique<Impl>()) {}
Beneath::~Beneath() = default;

Error Beneath::local(const std::string& what, int err) {
  (void)err;
  fault_ = UnpackFault::local;
  // The cause comes from the thread's last error and err is ignored, so a caller must get here
  // before another Win32 call can overwrite that code.
  DWORD code = GetLastError();
  cause_ = sys::systemMessage(code);
  return Error::msg(what + ": " + cause_);
}

Error Beneath::makeFolders(std::string_view rel, std::string_view entry) {
  fault_ = UnpackFault::none;
  if (!impl_->rootMade) {
    if (Error err = sys::makeDirs(root_, 0777)) {
      noteLocal(err);
      return err;
    }
    impl_->rootMade = true;
  }
  if (impl_->folderKnown && rel == impl_->folderRel) return {};
  size_t from = 0;
  const std::string& last = impl_->folderRel;
  // The separator test keeps a shared prefix from passing for a parent. With "a\b" checked last,
  // "a\b\c" resumes at index 4, while "a\bc" starts again from 0.
  if (impl_->folderKnown && !last.empty() && rel.size() > last.size() && rel.substr(0, last.size()) == last &&
      rel[last.size()] == '\\') {
    from = last.size() + 1;
  }
  // An empty rel means the root, already made above. For "a\b" the elements end at 1 and 3, and
  // from goes 0, 2, 4, which passes the length 3 and ends the loop.
  while (!rel.empty() && from <= rel.size()) {
    size_t end = rel.find('\\', from);
    if (end == std::string_view::npos) end = rel.size();
    std::string path = root_ + "\\" + std::string(rel.substr(0, end));
    std::wstring wide = sys::widePath(path);
    DWORD attr = GetFileAttributesW(wide.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) {
      // Something else may create the name after the first look. That is accepted here, because
      // the attributes are read again and the checks below still turn away a link or a plain file.
      if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return local("mkdir " + path, 0);
      }
      attr = GetFileAttributesW(wide.c_str());
      if (attr == INVALID_FILE_ATTRIBUTES) return local("mkdir " + path, 0);
    }
    // Tested before the directory bit, since a junction carries both attributes and would
    // otherwise pass as an ordinary folder.
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT) return link(entry);
    if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) {
      // No system call failed here, so the cause is set by hand; local() would report an unrelated
      // last error.
      fault_ = UnpackFault::local;
      cause_ = "Not a directory";
      return Error::msg("mkdir " + path + ": " + cause_);
    }
    from = end + 1;
  }
  // Recorded only after every element has passed. A walk that fails returns earlier and leaves the
  // previously checked folder in place.
  impl_->folderRel = std::string(rel);
  impl_->folderKnown = true;
  return {};
}

Result<int> Beneath::createFile(std::string_view rel, unsigned perm, std::string_view entry, bool replace) {
  fault_ = UnpackFault::none;
  size_t slash = rel.rfind('\\');
  std::string folder = slash == std::string_view::npos ? "" : std::string(rel.substr(0, slash));
  // The folder is walked again only when it differs from the last one, so a run of files in one
  // folder costs a single walk.
  if (!impl_->folderKnown || folder != impl_->folderRel) KILN_TRY(makeFolders(folder, entry));
  std::string path = root_ + "\\" + std::string(rel);
  std::wstring wide = sys::widePath(path);
  DWORD attr = GetFileAttributesW(wide.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT)) return link(entry);
  // Only the owner's write bit matters: 0666 and 0777 both contain 0200 and give a normal file,
  // 0444 gives a read-only one.
  DWORD created = (perm & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, replace ? CREATE_ALWAYS : CREATE_NEW,
                         created | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (!replace && GetLastError() == ERROR_FILE_EXISTS) return existing(entry);
    return local("open " + path, 0);
  }
  // On success the descriptor owns the handle, and closing it closes both. Binary mode keeps the C
  // runtime from turning "\n" into "\r\n" in the written data.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    // The handle was not taken over, so it is still this function's to close.
    CloseHandle(h);
    fault_ = UnpackFault::local;
    cause_ = "too many open files";
    return Error::msg("open " + path + ": " + cause_);
  }
  return fd;
}

Error Beneath::setMode(int, std::string_view, unsigned) { return {}; }

// The permissions unpacking gives always let the owner write, which is all Windows keeps of them.
Error Beneath::changeMode(std::string_view, unsigned, std::string_view) {
  return {};
}

Error Beneath::removeFile(std::string_view rel, std::string_view entry) {
  fault_ = UnpackFault::none;
  size_t slash = rel.rfind('\\');
  std::string folder = slash == std::string_view::npos ? "" : std::string(rel.substr(0, slash));
  if (!impl_->folderKnown || folder != impl_->folderRel) KILN_TRY(makeFolders(folder, entry));
  // DeleteFileW removes a reparse point itself, never what it points to.
  std::string path = root_ + "\\" + std::string(rel);
  // A file that is already gone counts as removed.
  if (!DeleteFileW(sys::widePath(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return local("remove " + path, 0);
  }
  return {};
}

std::optional<uint64_t> freeBytes(const std::string& folder) {
  for (std::string p = sys::cleanPath(folder);;) {
    ULARGE_INTEGER avail;
    // Any failure moves on to the parent, so a destination not yet made is measured by its nearest
    // folder that answers. The figure is what the calling user may use, quotas included.
    if (GetDiskFreeSpaceExW(sys::widePath(p).c_str(), &avail, nullptr, nullptr)) return uint64_t(avail.QuadPart);
    std::string up = sys::parentPath(p);
    // A path that is its own parent is the top, and without this test the loop would not end.
    if (up == p) return std::nullopt;
    p = up;
  }
}

}  // namespace kiln::fetch
