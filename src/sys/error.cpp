#include "sys/error.h"

#include <cstring>

namespace kiln {

Error Error::fromErrno(const std::string& what, int errnum) {
  return msg(what + ": " + std::strerror(errnum));
}

}  // namespace kiln
