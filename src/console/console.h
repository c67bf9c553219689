// The console model of a build run: the setup's cleaned output and the run's own messages turned into
// lines (the last one in progress) and the current step announced by "[n/m] text" lines.
// A plain object; the application record guards it with its lock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace kiln::console {

class Console {
 public:
  static constexpr size_t maxLines = 5000;
  // What a line keeps for the screen, in bytes: a longer one keeps its first half and its last part
  // around " … " (whole UTF-8 characters), while the build log keeps every byte.
  static constexpr size_t maxLineBytes = 4096;

  Console() { reset(""); }

  // One empty line, step 0 of 0, the given step text.
  void reset(std::string stepText);

  // Feeds text: TAB is four spaces, CR empties the current line, BS takes its last character off (so
  // that the echo of an erased key erases it), LF ends it (a trimmed line matching the step pattern sets
  // step, steps and stepText) and starts a new one; invalid UTF-8 bytes become U+FFFD. A line longer
  // than maxLineBytes keeps its start and its end. Afterwards at most maxLines lines remain, the oldest
  // dropped.
  void out(std::string_view s);

  std::deque<std::string> lines;  // oldest first; the last is the line in progress
  int64_t step = 0;
  int64_t steps = 0;
  std::string stepText;

 private:
  // Appends whole UTF-8 characters to the line in progress, cutting out its middle past the bound.
  void append(std::string_view text);

  size_t head_ = 0;  // once the line in progress was cut: the bytes kept from its start; 0 while whole
};

// The build log's form of a text: every CR turned into LF.
std::string logText(std::string_view s);

// A duration in whole seconds as hours, minutes and seconds with unit letters, leading zero units left
// out: 0s, 45s, 4m0s, 1h0m5s.
std::string formatDuration(int64_t seconds);

}  // namespace kiln::console
