// The queries a program sends its terminal and the answers a terminal gives, so that a setup that asks
// (a progress bar asking where the cursor is, a tool asking for the terminal's kind or its background)
// gets its answer instead of waiting for one. Pure: the caller finds the queries in the raw output,
// writes the answers to the program's input, and says where the cursor is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::term {

enum class Query {
  cursorPosition,       // ESC "[6n"
  status,               // ESC "[5n"
  primaryAttributes,    // ESC "[c", ESC "[0c"
  secondaryAttributes,  // ESC "[>c", ESC "[>0c"
  foreground,           // ESC "]10;?" ended by BEL or ESC "\"
  background,           // ESC "]11;?" ended by BEL or ESC "\"
};

// A query found in a chunk: its kind, the offset just past its last byte in that chunk, and for a
// colour query whether it ended with BEL (the answer ends the way the question did).
struct Asked {
  Query query;
  size_t end = 0;
  bool bel = false;
};

// Finds queries in a program's output, fed chunk by chunk as it is read; a query that a chunk boundary
// cuts is found in the chunk where it ends. Queries inside another control string (a title, a graphics
// payload) are none.
class QueryScanner {
 public:
  std::vector<Asked> feed(std::string_view chunk);

 private:
  enum class State { ground, escape, csi, osc, oscEscape, string, stringEscape };
  void finishCsi(char final, size_t end, std::vector<Asked>& found);
  void finishOsc(size_t end, bool bel, std::vector<Asked>& found);

  State state_ = State::ground;
  std::string text_;  // a CSI's parameter and intermediate bytes, or an OSC's first bytes
};

// Where the cursor is, 1-based, as a terminal reports it.
struct Cursor {
  int row = 1, column = 1;
};

// The cursor of a 250 by 50 terminal showing the given number of lines, the last one (in progress)
// being lastLine (UTF-8): after the last line's characters, on the last row once the lines fill the
// screen.
Cursor cursorAfter(size_t lines, std::string_view lastLine);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// The answer to a query: ESC "[row;columnR", ESC "[0n", the attributes of a VT220 with colours
// (ESC "[?62;22c", ESC "[>1;10;0c"), ESC "]10;rgb:rrrr/gggg/bbbb" and ESC "]11;..." with the text and
// background colours, ended by BEL or ESC "\" as the question was.
std::string answer(const Asked& asked, Cursor cursor, Rgb text, Rgb background);

}  // namespace kiln::term
