// Windows: the UI Automation provider is not built yet; the window runs without a bridge.
#include "platform/access_bridge.h"

namespace kiln::platform {

std::unique_ptr<AccessBridge> startAccessBridge(void*, const std::string&) {
  return nullptr;
}

}  // namespace kiln::platform
