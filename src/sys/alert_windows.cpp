#include <windows.h>

#include "sys/fatal.h"
#include "sys/wide_windows.h"

namespace kiln::sys {

void alert(const std::string& text) {
  MessageBoxW(nullptr, widen(text).c_str(), L"kiln installer", MB_ICONERROR | MB_OK);  // flags 16
}

}  // namespace kiln::sys
