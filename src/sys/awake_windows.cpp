// Windows: the thread's execution state asks the system not to sleep until it is cleared.
#include <windows.h>

#include "sys/awake.h"

namespace kiln::sys {

struct Awake::Impl {
  bool held = false;
};

Awake::Awake(const std::string&) : impl_(std::make_unique<Impl>()) {
  impl_->held = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
}

Awake::~Awake() {
  if (impl_->held) SetThreadExecutionState(ES_CONTINUOUS);
}

bool Awake::held() const {
  return impl_->held;
}

}  // namespace kiln::sys
