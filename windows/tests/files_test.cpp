// File steps on Windows: the system's reasons as causes, and paths longer than the old 260-character limit.
#include "check.h"
#include "sys/wide_windows.h"

using namespace kiln;
using namespace kiln::wintest;

TEST_CASE("the system's reasons come without a full stop of their own, so that a reason ends in one") {
  for (DWORD code : {DWORD(ERROR_INVALID_NAME), DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED),
                     DWORD(ERROR_DISK_FULL), DWORD(ERROR_INVALID_HANDLE), DWORD(ERROR_PATH_NOT_FOUND)}) {
    std::string text = sys::systemMessage(code);  // the system writes them as sentences
    if (text.empty() || std::string(" .\r\n").find(text.back()) != std::string::npos) {
      fail("error " + std::to_string(code) + " reads \"" + text + "\"", __FILE__, __LINE__);
    }
  }
}
