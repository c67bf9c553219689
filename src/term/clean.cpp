// Terminal output made plain, in four passes over the text: cursor-forward moves become spaces,
// moves to the start of a row become line feeds, every other control sequence is removed, and a run of
// CRs before LF becomes that LF. The passes work on bytes, so invalid UTF-8 passes through unchanged.
//
// The three patterns, in RE2 syntax on bytes (Latin-1), replaced from left to right, leftmost match
// first, alternatives in the order written:
//   cursorRight  \x1b\[(\d*)C
//   toLineStart  \x1b\[\d+;1H
//   escapes      \x1b\[[0-?]*(?: q|[!-/]*[@-~])|\x1b[\]PX^_](?s:.*?)(?:\x07|\x1b\\)|\x1b[!-/]+[0-~]|
//                \x1b[0-OQ-WYZ\\`-~]
// The escapes are, in order: control sequences (parameters such as "?" or ">", intermediates such as
// "!", a final byte: colours, modes, soft reset, modifyOtherKeys; a space as intermediate only in the
// cursor shape's " q", since the blanks of a cursor-forward move after an unfinished sequence would
// join it otherwise); control strings
// (an operating-system command such as a title or a hyperlink, a device control string such as a sixel
// image, SOS, PM and APC such as kitty graphics), each ending at the first BEL or ESC "\" (the string
// terminator that hyperlinks and the Windows pseudo console use), whichever comes first; escapes with
// intermediates (charset designations such as ESC "(B"); and two-byte escapes (DEC save and restore
// ESC "7" and ESC "8", keypad modes, index, reset, a lone string terminator).
// Each starts with ESC and none can match in more than one way, so each is recognised by hand at every
// ESC: asking a regular-expression engine once per sequence cost four fifths of the cleaning time of
// colourful output. clean_patterns_test.cpp holds these recognisers to RE2 running the patterns above.
#include <cstdint>
#include <vector>

#include "term/term.h"

namespace kiln::term {

namespace {

constexpr int64_t kColumns = 250;  // the terminal's width: a longer move cannot leave more blanks
constexpr size_t kMaxHeld = 4096;  // a longer unfinished sequence is let through, a longer string dropped

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A control sequence's parameter bytes (0x30-0x3F), intermediate bytes (0x20-0x2F) and final bytes
// (0x40-0x7E); an escape's final bytes (0x30-0x7E).
bool isParameterByte(char c) {
  return c >= 0x30 && c <= 0x3f;
}

bool isIntermediateByte(char c) {
  return c >= 0x21 && c <= 0x2f;  // the space aside: see the patterns
}

bool isFinalByte(char c) {
  return c >= 0x40 && c <= 0x7e;
}

bool isEscapeFinal(char c) {
  return c >= 0x30 && c <= 0x7e;
}

// The byte after ESC that opens a control string: OSC, DCS, SOS, PM, APC.
bool opensString(char c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

size_t parametersEnd(std::string_view s, size_t from) {
  while (from < s.size() && isParameterByte(s[from])) from++;
  return from;
}

size_t digitsEnd(std::string_view s, size_t at) {
  while (at < s.size() && isDigit(s[at])) at++;
  return at;
}

// A match of a pattern at an ESC: its length (0 for none) and, for cursorRight, its count digits.
struct Match {
  size_t length = 0;
  std::string_view digits;
};

// \x1b\[(\d*)C at s[at] == ESC.
Match cursorRight(std::string_view s, size_t at) {
  if (at + 1 >= s.size() || s[at + 1] != '[') return {};
  size_t end = digitsEnd(s, at + 2);
  if (end >= s.size() || s[end] != 'C') return {};
  return {end + 1 - at, s.substr(at + 2, end - at - 2)};
}

// \x1b\[\d+;1H at s[at] == ESC.
Match toLineStart(std::string_view s, size_t at) {
  if (at + 1 >= s.size() || s[at + 1] != '[') return {};
  size_t end = digitsEnd(s, at + 2);
  if (end == at + 2 || s.substr(end, 3) != ";1H") return {};
  return {end + 3 - at, {}};
}

// Just past the BEL or ESC "\" that ends the control string whose text starts at s[from], or npos while
// it has neither.
size_t stringEnd(std::string_view s, size_t from) {
  for (size_t at = s.find_first_of("\x07\x1b", from); at != std::string_view::npos;
       at = s.find_first_of("\x07\x1b", at + 1)) {
    if (s[at] == '\x07') return at + 1;
    if (at + 1 < s.size() && s[at + 1] == '\\') return at + 2;
  }
  return std::string_view::npos;
}

// Where the control string still open at the end of s begins, or npos. Strings are followed from the
// first one on, each to its end, as the third pass reads them: an ESC "]" inside one starts nothing.
size_t openString(std::string_view s) {
  for (size_t at = s.find('\x1b'); at != std::string_view::npos;) {
    if (at + 1 < s.size() && opensString(s[at + 1])) {
      size_t end = stringEnd(s, at + 2);
      if (end == std::string_view::npos) return at;
      at = s.find('\x1b', end);
    } else {
      at = s.find('\x1b', at + 1);
    }
  }
  return std::string_view::npos;
}

// The third pattern's alternatives at s[at] == ESC.
Match escape(std::string_view s, size_t at) {
  if (at + 1 >= s.size()) return {};
  char kind = s[at + 1];
  if (kind == '[') {
    size_t end = parametersEnd(s, at + 2);
    if (s.substr(end, 2) == " q") return {end + 2 - at, {}};
    while (end < s.size() && isIntermediateByte(s[end])) end++;
    if (end >= s.size() || !isFinalByte(s[end])) return {};
    return {end + 1 - at, {}};
  }
  if (opensString(kind)) {
    size_t end = stringEnd(s, at + 2);
    if (end == std::string_view::npos) return {};
    return {end - at, {}};
  }
  if (isIntermediateByte(kind)) {
    size_t end = at + 2;
    while (end < s.size() && isIntermediateByte(s[end])) end++;
    if (end >= s.size() || !isEscapeFinal(s[end])) return {};
    return {end + 1 - at, {}};
  }
  if (isEscapeFinal(kind)) return {2, {}};
  return {};
}

// Copies s with every match of recognise replaced by what replace(match, out) appends, from left to
// right; the text between matches is copied unchanged.
template <class Recognise, class Replace>
std::string replaceMatches(std::string_view s, Recognise recognise, Replace replace) {
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  for (size_t at = s.find('\x1b'); at != std::string_view::npos; at = s.find('\x1b', at)) {
    Match m = recognise(s, at);
    if (m.length == 0) {
      at++;
      continue;
    }
    out.append(s.substr(copied, at - copied));
    replace(m, out);
    at = copied = at + m.length;
  }
  out.append(s.substr(copied));
  return out;
}

// Blanks left by a cursor-forward move with this count text.
size_t forwardSpaces(std::string_view digits) {
  if (digits.empty()) return 1;
  int64_t n = 0;
  for (char c : digits) {
    int d = c - '0';
    if (n > (INT64_MAX - d) / 10) return 1;  // too large to read: treated like no count
    n = n * 10 + d;
  }
  return static_cast<size_t>(n > kColumns ? kColumns : n);
}

// Passes 1 to 3.
std::string cleanEscapes(std::string_view s) {
  if (s.find('\x1b') == std::string_view::npos) return std::string(s);
  std::string moved = replaceMatches(
      s, cursorRight, [](const Match& m, std::string& out) { out.append(forwardSpaces(m.digits), ' '); });
  std::string lined = replaceMatches(moved, toLineStart, [](const Match&, std::string& out) { out += '\n'; });
  return replaceMatches(lined, escape, [](const Match&, std::string&) {});
}

// Pass 4: every run of CRs right before an LF is dropped. A setup that turns the terminal's own LF to
// CR LF translation back on ("stty sane") ends each of its CR LF lines with CR CR LF.
std::string joinCrLf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  for (size_t at = s.find("\r\n"); at != std::string_view::npos; at = s.find("\r\n", at + 2)) {
    size_t run = at;
    while (run > copied && s[run - 1] == '\r') run--;
    out.append(s.substr(copied, run - copied));
    copied = at + 1;  // the LF stays
  }
  out.append(s.substr(copied));
  return out;
}

// Where a UTF-8 sequence cut off by the end of s begins, or s.size(): a character split by a read is
// carried whole to the next chunk instead of reaching the console as two replacement characters.
size_t incompleteUtf8Start(std::string_view s) {
  for (size_t back = 1; back <= 3 && back <= s.size(); back++) {
    unsigned char c = static_cast<unsigned char>(s[s.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return need > back ? s.size() - back : s.size();
  }
  return s.size();
}

// s with every zero-count cursor-forward move (ESC "[", one or more "0", "C") taken out, and for each
// byte left its position in s. The first pass removes these moves, which joins the text around them:
// ESC "[1", ESC "[0C", then "m" is one sequence for the later passes.
struct WithoutZeroMoves {
  std::string text;
  std::vector<size_t> at;
};

// Whether s holds a zero-count cursor-forward move.
bool hasZeroMove(std::string_view s) {
  for (size_t at = s.find("\x1b[0"); at != std::string_view::npos; at = s.find("\x1b[0", at + 3)) {
    size_t j = at + 3;
    while (j < s.size() && s[j] == '0') j++;
    if (j < s.size() && s[j] == 'C') return true;
  }
  return false;
}

WithoutZeroMoves withoutZeroMoves(std::string_view s) {
  WithoutZeroMoves out;
  out.text.reserve(s.size());
  out.at.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b' && i + 3 < s.size() && s[i + 1] == '[' && s[i + 2] == '0') {
      size_t j = i + 2;
      while (j < s.size() && s[j] == '0') j++;
      if (j < s.size() && s[j] == 'C') {
        i = j + 1;
        continue;
      }
    }
    out.text += s[i];
    out.at.push_back(i);
    i++;
  }
  return out;
}

// Whether s[from, to) is an unfinished sequence: a lone ESC, ESC "[" with parameter and intermediate
// bytes only (or parameters and the space of " q"), or ESC with intermediate bytes only.
bool isOpenSequence(std::string_view s, size_t from, size_t to) {
  std::string_view seq = s.substr(from, to - from);
  if (seq.size() == 1) return true;
  if (seq[1] == '[') {
    size_t end = parametersEnd(seq, 2);
    if (seq.substr(end) == " ") return true;
    while (end < seq.size() && isIntermediateByte(seq[end])) end++;
    return end == seq.size();
  }
  if (!isIntermediateByte(seq[1])) return false;
  for (char c : seq.substr(2))
    if (!isIntermediateByte(c)) return false;
  return true;
}

// Whether s ends with a cursor-forward move of one blank that starts at s[at].
bool oneBlankMove(std::string_view s, size_t at) {
  Match m = cursorRight(s, at);
  return m.length > 0 && at + m.length == s.size() && forwardSpaces(m.digits) == 1;
}

// What the carry holds back of raw: from at on (raw.size() for nothing), and whether that is a control
// string longer than the carry keeps, whose bytes are dropped until its end.
struct Hold {
  size_t at;
  bool dropString = false;
};

// Where the unfinished escape sequence at the end of raw begins: a lone ESC, ESC "[" with parameter and
// intermediate bytes only, ESC with intermediate bytes only, or a control string with no BEL or ESC "\"
// after it, so that everything before that one sequence is let through. It is looked for in the text
// as the first pass leaves it, without zero-count moves; a last sequence that may still become such a
// move (ESC, ESC "[", ESC "[0") may still join the unfinished one before it, so both are held.
Hold holdPoint(std::string_view raw) {
  // Most chunks hold no zero-count move; then the first pass joins nothing and every byte keeps its place.
  bool joins = hasZeroMove(raw);
  WithoutZeroMoves joined = joins ? withoutZeroMoves(raw) : WithoutZeroMoves{};
  std::string_view s = joins ? std::string_view(joined.text) : raw;
  size_t hold = s.size();
  bool drop = false;
  if (size_t open = openString(s); open != std::string_view::npos) {
    hold = open;
    drop = s.size() - open > kMaxHeld;  // a graphics payload: it never reaches the console
  }
  size_t esc = s.rfind('\x1b');
  if (!drop && esc != std::string_view::npos && esc < hold && s.size() - esc <= kMaxHeld &&
      isOpenSequence(s, esc, s.size())) {
    hold = esc;
    bool mayVanish = esc + 1 == s.size() ||
                     (s[esc + 1] == '[' && s.find_first_not_of('0', esc + 2) == std::string_view::npos);
    size_t before = mayVanish && esc > 0 ? s.rfind('\x1b', esc - 1) : std::string_view::npos;
    if (before != std::string_view::npos && s.size() - before <= kMaxHeld && isOpenSequence(s, before, esc)) {
      hold = before;
    }
  } else if (!drop && esc != std::string_view::npos && esc > 0 && esc < hold && oneBlankMove(s, esc)) {
    // ESC "[2" and a one-blank move, ESC "[C": the next byte may make ESC "[2 q" of them.
    size_t before = s.rfind('\x1b', esc - 1);
    if (before != std::string_view::npos && before + 1 < esc && s[before + 1] == '[' &&
        parametersEnd(s, before + 2) == esc) {
      hold = before;
    }
  }
  size_t rawHold = hold == s.size() ? raw.size() : joins ? joined.at[hold] : hold;
  if (drop) return {rawHold, true};
  if (raw.size() - rawHold > kMaxHeld) rawHold = raw.size();
  if (rawHold == raw.size()) rawHold = incompleteUtf8Start(raw);
  return {rawHold};
}

// What a dropped control string leaves in pending: an ESC at its very end, which may start its
// terminator.
std::string droppedTail(std::string_view pending) {
  return pending.size() > 2 && pending.back() == '\x1b' ? "\x1b" : "";
}

}  // namespace

std::string Clean(std::string_view s) {
  return joinCrLf(cleanEscapes(s));
}

std::string CleanCarry::feed(std::string_view chunk) {
  pending_.append(chunk);
  if (dropping_) {
    size_t end = stringEnd(pending_, 0);
    if (end == std::string::npos) {
      pending_ = pending_.size() > 0 && pending_.back() == '\x1b' ? "\x1b" : "";
      return "";
    }
    pending_.erase(0, end);
    dropping_ = false;
  }
  Hold hold = holdPoint(pending_);
  std::string text = cleanEscapes(std::string_view(pending_).substr(0, hold.at));
  pending_.erase(0, hold.at);
  if (hold.dropString) {
    pending_ = droppedTail(pending_);
    dropping_ = true;
  }
  text.insert(0, carriedCrs_, '\r');
  size_t kept = text.find_last_not_of('\r') + 1;  // npos + 1 is 0: the text is all CRs
  carriedCrs_ = text.size() - kept;
  text.resize(kept);
  return joinCrLf(text);
}

std::string CleanCarry::flush() {
  std::string text = dropping_ ? "" : cleanEscapes(pending_);
  pending_.clear();
  dropping_ = false;
  text.insert(0, carriedCrs_, '\r');
  carriedCrs_ = 0;
  return joinCrLf(text);
}

}  // namespace kiln::term
