/*
 * Shows the text in an error box without an owner window, blocking until dismissed.
 */
#include <windows.h>

#include "sys/fatal.h"
#include "sys/product.h"
#include "sys/wide_windows.h"

namespace kiln::sys {

void alert(const std::string& text) {
  MessageBoxW(nullptr, widen(text).c_str(), widen(productName).c_str(), MB_ICONERROR | MB_OK);  // 16
}

}  // namespace kiln::sys
