// Terminal output made plain, in four passes over the text: cursor-forward moves become spaces,
// moves to the start of a row become line feeds, every other control sequence is removed, and a run of
// CRs before LF becomes that LF. The passes work on bytes, so invalid UTF-8 passes through unchanged.
//
// The three patterns, in RE2 syntax on bytes (Latin-1), replaced from left to right, leftmost match
// first, alternatives in the order written:
//   cursorRight  \x1b\[(\d*)C
//   toLineStart  \x1b\[\d+;1H
//   escapes      \x1b\[[0-9;?]*[A-Za-z]|\x1b\](?s:.*?)(?:\x07|\x1b\\)|\x1b[=>]
// An operating-system command (a title, a hyperlink) ends at the first BEL or ESC "\" (the string
// terminator that hyperlinks and the Windows pseudo console use), whichever comes first.
// Each starts with ESC and none can match in more than one way, so each is recognised by hand at every
// ESC: asking a regular-expression engine once per sequence cost four fifths of the cleaning time of
// colourful output. clean_patterns_test.cpp holds these recognisers to RE2 running the patterns above.
#include <cstdint>
#include <vector>

#include "term/term.h"

namespace kiln::term {

namespace {

constexpr int64_t kColumns = 250;  // the terminal's width: a longer move cannot leave more blanks
constexpr size_t kMaxHeld = 4096;  // an unfinished sequence longer than this is let through as it is

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isParameterByte(char c) {
  return isDigit(c) || c == ';' || c == '?';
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

// Just past the BEL or ESC "\" that ends the operating-system command whose text starts at s[from],
// or npos while it has neither.
size_t oscEnd(std::string_view s, size_t from) {
  for (size_t at = s.find_first_of("\x07\x1b", from); at != std::string_view::npos;
       at = s.find_first_of("\x07\x1b", at + 1)) {
    if (s[at] == '\x07') return at + 1;
    if (at + 1 < s.size() && s[at + 1] == '\\') return at + 2;
  }
  return std::string_view::npos;
}

// Where the operating-system command still open at the end of s begins, or npos. Commands are followed
// from the first one on, each to its end, as the third pass reads them: an ESC "]" inside one starts
// nothing.
size_t openOsc(std::string_view s) {
  for (size_t at = s.find("\x1b]"); at != std::string_view::npos;) {
    size_t end = oscEnd(s, at + 2);
    if (end == std::string_view::npos) return at;
    at = s.find("\x1b]", end);
  }
  return std::string_view::npos;
}

// \x1b\[[0-9;?]*[A-Za-z] | \x1b\](?s:.*?)(?:\x07|\x1b\\) | \x1b[=>] at s[at] == ESC.
Match escape(std::string_view s, size_t at) {
  if (at + 1 >= s.size()) return {};
  char kind = s[at + 1];
  if (kind == '[') {
    size_t end = at + 2;
    while (end < s.size() && isParameterByte(s[end])) end++;
    if (end >= s.size()) return {};
    char c = s[end];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return {};
    return {end + 1 - at, {}};
  }
  if (kind == ']') {
    size_t end = oscEnd(s, at + 2);
    if (end == std::string_view::npos) return {};
    return {end - at, {}};
  }
  if (kind == '=' || kind == '>') return {2, {}};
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

// Whether s[from, to) is an unfinished sequence: a lone ESC, or ESC "[" with parameter bytes only.
bool isOpenSequence(std::string_view s, size_t from, size_t to) {
  std::string_view seq = s.substr(from, to - from);
  if (seq.size() == 1) return true;
  if (seq[1] != '[') return false;
  for (char c : seq.substr(2))
    if (!isParameterByte(c)) return false;
  return true;
}

// Where the unfinished escape sequence at the end of raw begins, or raw.size() when there is none: a
// lone ESC, ESC "[" with parameter bytes only, or ESC "]" with no BEL or ESC "\" after it, so that
// everything before that one sequence is let through. It is looked for in the text as the first pass
// leaves it, without zero-count moves; a last sequence that may still become such a move (ESC, ESC "[",
// ESC "[0") may still join the unfinished one before it, so both are held.
size_t holdPoint(std::string_view raw) {
  // Most chunks hold no zero-count move; then the first pass joins nothing and every byte keeps its place.
  bool joins = hasZeroMove(raw);
  WithoutZeroMoves joined = joins ? withoutZeroMoves(raw) : WithoutZeroMoves{};
  std::string_view s = joins ? std::string_view(joined.text) : raw;
  size_t hold = s.size();
  size_t osc = openOsc(s);
  if (osc != std::string_view::npos && s.size() - osc <= kMaxHeld) hold = osc;
  size_t esc = s.rfind('\x1b');
  if (esc != std::string_view::npos && esc < hold && s.size() - esc <= kMaxHeld &&
      isOpenSequence(s, esc, s.size())) {
    hold = esc;
    bool mayVanish = s.find_first_not_of('0', esc + 2) == std::string_view::npos;
    size_t before = mayVanish && esc > 0 ? s.rfind('\x1b', esc - 1) : std::string_view::npos;
    if (before != std::string_view::npos && s.size() - before <= kMaxHeld && isOpenSequence(s, before, esc)) {
      hold = before;
    }
  }
  size_t rawHold = hold == s.size() ? raw.size() : joins ? joined.at[hold] : hold;
  if (raw.size() - rawHold > kMaxHeld) rawHold = raw.size();
  if (rawHold == raw.size()) rawHold = incompleteUtf8Start(raw);
  return rawHold;
}

}  // namespace

std::string Clean(std::string_view s) {
  return joinCrLf(cleanEscapes(s));
}

std::string CleanCarry::feed(std::string_view chunk) {
  pending_.append(chunk);
  size_t hold = holdPoint(pending_);
  std::string text = cleanEscapes(std::string_view(pending_).substr(0, hold));
  pending_.erase(0, hold);
  text.insert(0, carriedCrs_, '\r');
  size_t kept = text.find_last_not_of('\r') + 1;  // npos + 1 is 0: the text is all CRs
  carriedCrs_ = text.size() - kept;
  text.resize(kept);
  return joinCrLf(text);
}

std::string CleanCarry::flush() {
  std::string text = cleanEscapes(pending_);
  pending_.clear();
  text.insert(0, carriedCrs_, '\r');
  carriedCrs_ = 0;
  return joinCrLf(text);
}

}  // namespace kiln::term
