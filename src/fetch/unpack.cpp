// What unpacking records of a fault, the same on every system; the file-system steps are in
// unpack_posix.cpp and unpack_windows.cpp.
#include "fetch/unpack.h"

namespace kiln::fetch {
namespace {

// With no ": " in the text the whole of it comes back; "mkdir /a/b: Permission denied" gives
// "Permission denied".
std::string lastPart(const std::string& text) {
  size_t colon = text.rfind(": ");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

}  // namespace

Error diskFault(Error err, const std::string& reason) {
  if (!err) return err;
  // Here the chain already ends in the right words, or has no cause to replace, so only the kind
  // changes.
  if (err.innermost().text() == reason || (reason.empty() && !err.cause())) {
    return std::move(err).withKind(ErrorKind::disk);
  }
  std::string text = err.text();
  const std::string tail = ": " + reason;
  // The size must be strictly greater, so that some context is left to wrap. "open /d/f: Disk
  // full" with reason "Disk full" becomes "open /d/f" around "Disk full", which reads the same
  // when joined.
  if (!reason.empty() && text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
    return Error::wrap(text.substr(0, text.size() - tail.size()), Error::msg(reason)).withKind(ErrorKind::disk);
  }
  // Flattening drops the old causes, which makes the whole text the innermost one.
  return Error::msg(std::move(text), ErrorKind::disk);
}

Error diskFault(Error err) {
  // The reason is copied out before err is moved from.
  std::string reason = lastPart(err.text());
  return diskFault(std::move(err), reason);
}

void Beneath::noteLocal(const Error& err) {
  fault_ = UnpackFault::local;
  cause_ = lastPart(err.text());
}

Error Beneath::existing(std::string_view entry) {
  fault_ = UnpackFault::exists;
  // Cleared so that the words of an earlier local fault are not read as belonging to this one.
  cause_.clear();
  return Error::msg(std::string(entry) + ": a file is there already");
}

Error Beneath::link(std::string_view entry) {
  fault_ = UnpackFault::link;
  cause_.clear();
  return Error::msg(std::string(entry) + ": a path through a link");
}

}  // namespace kiln::fetch
