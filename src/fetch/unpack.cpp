// What unpacking records of a fault, the same on every system; the file-system steps are in
// unpack_posix.cpp and unpack_windows.cpp.
#include "fetch/unpack.h"

namespace kiln::fetch {

void Beneath::noteLocal(const Error& err) {
  fault_ = UnpackFault::local;
  std::string text = err.text();
  size_t colon = text.rfind(": ");
  cause_ = colon == std::string::npos ? text : text.substr(colon + 2);
}

Error Beneath::existing(std::string_view entry) {
  fault_ = UnpackFault::exists;
  cause_.clear();
  return Error::msg(std::string(entry) + ": a file is there already");
}

Error Beneath::link(std::string_view entry) {
  fault_ = UnpackFault::link;
  cause_.clear();
  return Error::msg(std::string(entry) + ": a path through a link");
}

}  // namespace kiln::fetch
