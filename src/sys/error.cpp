#include "sys/error.h"

#include <cstring>

namespace kiln {

Error Error::fromErrno(const std::string& what, int errnum) {
  return wrap(what, msg(std::strerror(errnum)));
}

}  // namespace kiln
