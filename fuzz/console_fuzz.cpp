// The console model: whatever it is fed, in however many calls, it keeps at most 5000 lines, at least
// one (the current line, last), and no line holds a line break, a CR or a TAB.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte says how often the rest is fed, so that short inputs reach the line limit.
  int repeats = 1 + data[0] % 4;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  kiln::console::Console con;
  for (int r = 0; r < repeats; r++) {
    con.out(text);
    FUZZ_CHECK(!con.lines.empty());
    FUZZ_CHECK(con.lines.size() <= kiln::console::Console::maxLines);
  }
  for (const std::string& line : con.lines) {
    FUZZ_CHECK(line.find_first_of("\n\r\t") == std::string::npos);
  }
  // A text without line feeds adds no line.
  size_t before = con.lines.size();
  con.out("plain text");
  FUZZ_CHECK(con.lines.size() == before);
  FUZZ_CHECK(con.lines.back().size() >= 10);
  return 0;
}
