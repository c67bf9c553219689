/*
 * Recognises terminal queries in a byte stream with a state machine and builds the replies. feed()
 * takes one byte at a time and passes a completed sequence to finishCsi() or finishOsc(), which
 * append a match to the result. state_ and text_ outlive the call, so a scanner must get the
 * chunks of a single stream, in order. cursorAfter() and answer() keep no state of their own.
 */
#include "term/answers.h"

#include <algorithm>
#include <cstdio>

namespace kiln::term {

namespace {

constexpr size_t kMaxText = 32;  // longer parameters or OSC texts belong to no query
constexpr int kColumns = 250, kRows = 50;

bool isStringIntroducer(char c) {
  return c == 'P' || c == 'X' || c == '^' || c == '_';  // DCS, SOS, PM, APC
}

// Doubles an 8-bit colour component to 16 bits by repeating it: 0x0a becomes "0a0a", so 0xff
// reaches the full ffff.
std::string hex16(uint8_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x%02x", v, v);
  return buf;
}

}  // namespace

void QueryScanner::finishCsi(char final, size_t end, std::vector<Asked>& found) {
  // The whole text must match, so "16" or "?6" before the 'n' is no cursor query.
  if (final == 'n' && text_ == "6") found.push_back({Query::cursorPosition, end});
  if (final == 'n' && text_ == "5") found.push_back({Query::status, end});
  if (final == 'c' && (text_.empty() || text_ == "0")) found.push_back({Query::primaryAttributes, end});
  if (final == 'c' && (text_ == ">" || text_ == ">0")) found.push_back({Query::secondaryAttributes, end});
}

void QueryScanner::finishOsc(size_t end, bool bel, std::vector<Asked>& found) {
  if (text_ == "10;?") found.push_back({Query::foreground, end, bel});
  if (text_ == "11;?") found.push_back({Query::background, end, bel});
}

std::vector<Asked> QueryScanner::feed(std::string_view chunk) {
  std::vector<Asked> found;
  for (size_t i = 0; i < chunk.size(); i++) {
    char c = chunk[i];
    auto keep = [&] {
      // Stops growing at 33 characters, so a long payload costs no memory. The cut text cannot
      // match, as the longest query text has four characters.
      if (text_.size() <= kMaxText) text_ += c;
    };
    switch (state_) {
      case State::ground:
        if (c == '\x1b') state_ = State::escape;
        break;
      case State::escape:
        // Cleared at the start of a sequence, not at its end, so an abandoned one leaves nothing
        // behind for the next.
        text_.clear();
        if (c == '[') {
          state_ = State::csi;
        } else if (c == ']') {
          state_ = State::osc;
        } else if (isStringIntroducer(c)) {
          state_ = State::string;
        } else if (c != '\x1b') {
          state_ = State::ground;
        }
        break;
      case State::csi:
        // Other control bytes and DEL match no branch below: they are skipped and the sequence
        // goes on.
        if (c >= 0x20 && c <= 0x3f) {
          keep();
        } else if (c >= 0x40 && c <= 0x7e) {
          finishCsi(c, i + 1, found);
          state_ = State::ground;
        } else if (c == '\x1b') {
          // Drops the unfinished sequence and starts another: ESC "[6" ESC "[c" asks only for the
          // attributes.
          state_ = State::escape;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
          state_ = State::ground;
        }
        break;
      // An operating-system command and the other control strings end at BEL or ESC "\", as the
      // cleaner reads them; an ESC followed by anything else is part of the string.
      case State::osc:
        if (c == '\x07') {
          finishOsc(i + 1, true, found);
          state_ = State::ground;
        } else if (c == '\x1b') {
          state_ = State::oscEscape;
        } else {
          keep();
        }
        break;
      case State::oscEscape:
        if (c == '\\') {
          finishOsc(i + 1, false, found);
          state_ = State::ground;
        } else if (c != '\x1b') {
          text_ += "\x1b";  // no query holds an ESC: the text can no longer match one
          keep();
          state_ = State::osc;
        }
        break;
      case State::string:
        if (c == '\x07') {
          state_ = State::ground;
        } else if (c == '\x1b') {
          state_ = State::stringEscape;
        }
        break;
      case State::stringEscape:
        if (c == '\\') {
          state_ = State::ground;
        } else if (c != '\x1b') {
          state_ = State::string;
        }
        break;
    }
  }
  return found;
}

Cursor cursorAfter(size_t lines, std::string_view lastLine) {
  size_t characters = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two bytes of "é" add
  // one. Wide characters count as one column too.
  for (char c : lastLine) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  Cursor at;
  // No lines still means row 1, and 80 lines mean row 50.
  at.row = static_cast<int>(std::clamp<size_t>(lines, 1, kRows));
  // The cursor stands one past the last character: 10 characters give column 11, and 400 give 250.
  at.column = static_cast<int>(std::min<size_t>(characters + 1, kColumns));
  return at;
}

std::string answer(const Asked& asked, Cursor cursor, Rgb text, Rgb background) {
  auto colour = [&](const char* which, Rgb c) {
    return std::string("\x1b]") + which + ";rgb:" + hex16(c.r) + "/" + hex16(c.g) + "/" + hex16(c.b) +
           (asked.bel ? "\x07" : "\x1b\\");
  };
  switch (asked.query) {
    case Query::cursorPosition:
      return "\x1b[" + std::to_string(cursor.row) + ";" + std::to_string(cursor.column) + "R";
    case Query::status:
      return "\x1b[0n";
    case Query::primaryAttributes:
      return "\x1b[?62;22c";
    case Query::secondaryAttributes:
      return "\x1b[>1;10;0c";
    case Query::foreground:
      return colour("10", text);
    case Query::background:
      return colour("11", background);
  }
  return "";
}

}  // namespace kiln::term
