// UTF-8 text (the program's own) to and from the UTF-16 text of the Windows API, and system error texts.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "sys/error.h"

namespace kiln::sys {

// UTF-8 to UTF-16. Bytes that are not UTF-8 become U+FFFD.
std::wstring widen(std::string_view s);
// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view s);
// A path for the file calls: widened, in its long form when it is long (longPathForm in sys/path.h), so
// that paths past MAX_PATH work without the system's opt-in. Every file call of the Windows code takes
// its path through this.
std::wstring widePath(std::string_view path);

// The system's own text for an error code (GetLastError, or an HRESULT), without its trailing line
// break and full stop (trimSystemText), to go inside a reason; "error N" when the system has no text for it.
std::string systemMessage(DWORD code);
// That text as an Error.
Error systemError(DWORD code);
// The calling thread's last error (GetLastError) as an Error.
Error lastError();

}  // namespace kiln::sys
