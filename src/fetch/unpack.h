// The file-system side of unpacking: folders and files made beneath one destination folder without ever
// following a link (a symbolic link on Linux, a reparse point on Windows) that is found on the way, and
// the free space of the destination's file system. unpack_posix.cpp and unpack_windows.cpp hold the
// two systems' calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sys/error.h"

namespace kiln::fetch {

// What an unpacking step was stopped by, beside its error text.
enum class UnpackFault {
  none,
  link,   // a link on the way: "<entry>: a path through a link"
  local,  // the system refused a folder or a file (full disk, permission denied); `cause` says why
  exists, // createFile without replace found a file there and left it as it is
};

// The permission bits an unpacked file is made with, before the umask takes from them as it does for any
// program's files: 0666, with the execute bits of the archive's own mode (0777 for an executable as
// archives hold one). Folders are made 0777.
inline constexpr unsigned plainFilePerm = 0666;
inline unsigned filePerm(unsigned archivePerm) {
  return (archivePerm & 0111) | plainFilePerm;
}

// One destination folder. Paths given to it are relative to it, already cleaned, with the system's
// separator. Not for use from two threads at once.
class Beneath {
 public:
  // Takes the folder; nothing is opened until the first call.
  explicit Beneath(std::string root);
  ~Beneath();
  Beneath(const Beneath&) = delete;
  Beneath& operator=(const Beneath&) = delete;

  // Makes the folder rel and the missing folders above it (mode 0777 less the umask), the destination
  // itself too.
  // An element that is a link fails with "<entry>: a path through a link"; one that is a file with
  // "mkdir <path>: Not a directory"; a refused mkdir with "mkdir <path>: <cause>".
  Error makeFolders(std::string_view rel, std::string_view entry);

  // Creates (or empties) the file rel, whose folder makeFolders made, for writing with these permission
  // bits; a file that is a link fails with "<entry>: a path through a link", others with
  // "open <path>: <cause>". The caller owns the descriptor; setMode and sys::closeFile finish it.
  // With replace false a file that is there already is left as it is: the call fails with the fault
  // `exists` ("<entry>: a file is there already").
  Result<int> createFile(std::string_view rel, unsigned perm, std::string_view entry, bool replace = true);

  // Gives the file rel, which an earlier createFile wrote, these permission bits less the umask, never
  // through a link; "chmod <path>: <cause>".
  Error changeMode(std::string_view rel, unsigned perm, std::string_view entry);

  // Removes the file rel, which an earlier createFile wrote (a link there is removed, never followed);
  // "remove <path>: <cause>".
  Error removeFile(std::string_view rel, std::string_view entry);

  // Gives the open file these permission bits less the umask, as creation would have (on Windows only
  // the read-only attribute, which createFile set already). "chmod <path>: <cause>".
  Error setMode(int fd, std::string_view rel, unsigned perm);

  const std::string& root() const { return root_; }

  // Records a failed write or close of a file that createFile gave as a local fault, its cause the
  // error's last part.
  void noteLocal(const Error& err);

  // The fault of the last failed call, and the system's text for a local one ("No space left on device").
  UnpackFault fault() const { return fault_; }
  const std::string& cause() const { return cause_; }

  struct Impl;

 private:
  Error local(const std::string& what, int err);
  Error link(std::string_view entry);
  Error existing(std::string_view entry);

  std::string root_;
  std::unique_ptr<Impl> impl_;
  UnpackFault fault_ = UnpackFault::none;
  std::string cause_;
};

// err as a refusal of the system (ErrorKind::disk), its text unchanged, with reason, the words the user
// is told, as its innermost cause: reason ends the text after ": ". An empty reason makes the whole text
// the reason (a link on the way is the build folder's doing); one that does not end the text leaves the
// whole text too.
Error diskFault(Error err, const std::string& reason);
// diskFault with the text after the last ": " as the reason.
Error diskFault(Error err);

// Where an archive entry lands beneath root (already cleaned): the archive's top folder dropped, the
// rest joined to root and cleaned. skip: nothing remains after the top folder, or the entry is or lies
// in a ".git" folder (on Windows in any spelling that opens one); outside: it would land outside root or
// on root itself; unholdable: this system cannot hold its path (on Windows a device name, a trailing dot
// or space, a reserved character: entry_names.h); inside: rel is its path relative to root, with the
// system's separator.
struct EntryPath {
  enum class Kind { skip, outside, unholdable, inside };
  Kind kind = Kind::skip;
  std::string rel;
};
EntryPath entryPath(const std::string& root, std::string_view name);

// The key under which two relative paths name one file: the path itself, or on Windows, whose file
// names ignore letter case, the path as NTFS compares it (fileKey).
std::string sameFileKey(std::string_view rel);

// The bytes that an unprivileged writer may still put on the file system that holds folder (or its
// nearest existing parent); nullopt when the system does not say.
std::optional<uint64_t> freeBytes(const std::string& folder);

}  // namespace kiln::fetch
