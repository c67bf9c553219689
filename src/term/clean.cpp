// Terminal output made plain, in four passes over the text: cursor-forward moves become spaces,
// moves to the start of a row become line feeds, every other control sequence is removed, and CR LF
// becomes LF. The patterns work on bytes (Latin-1 mode), so invalid UTF-8 passes through unchanged.
#include <re2/re2.h>

#include <cstdint>

#include "term/term.h"

namespace kiln::term {

namespace {

constexpr int64_t kColumns = 250;  // the terminal's width: a longer move cannot leave more blanks
constexpr size_t kMaxHeld = 4096;  // an unfinished sequence longer than this is let through as it is

const RE2::Options& byteOptions() {
  static const RE2::Options options = [] {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    return o;
  }();
  return options;
}

const RE2& cursorRight() {
  static const RE2 re(R"(\x1b\[(\d*)C)", byteOptions());
  return re;
}

const RE2& toLineStart() {
  static const RE2 re(R"(\x1b\[\d+;1H)", byteOptions());
  return re;
}

const RE2& escapes() {
  static const RE2 re(R"(\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\x1b[=>])", byteOptions());
  return re;
}

// Copies s with every match of re replaced by what replace(match groups, out) appends. Every pattern
// starts with ESC, so the leftmost match is found by trying an anchored match at each ESC in turn.
template <class Replace>
std::string replaceMatches(const RE2& re, std::string_view s, int groups, Replace replace) {
  re2::StringPiece text(s.data(), s.size());
  re2::StringPiece m[2];
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  for (size_t at = s.find('\x1b'); at != std::string_view::npos; at = s.find('\x1b', at)) {
    if (!re.Match(text, at, s.size(), RE2::ANCHOR_START, m, groups)) {
      at++;
      continue;
    }
    out.append(s.substr(copied, at - copied));
    replace(m, out);
    at = copied = at + m[0].size();
  }
  out.append(s.substr(copied));
  return out;
}

// Blanks left by a cursor-forward move with this count text.
size_t forwardSpaces(re2::StringPiece digits) {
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
  std::string moved = replaceMatches(cursorRight(), s, 2, [](const re2::StringPiece* m, std::string& out) {
    out.append(forwardSpaces(m[1]), ' ');
  });
  std::string lined =
      replaceMatches(toLineStart(), moved, 1, [](const re2::StringPiece*, std::string& out) { out += '\n'; });
  return replaceMatches(escapes(), lined, 1, [](const re2::StringPiece*, std::string&) {});
}

// Pass 4.
std::string joinCrLf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  for (size_t at = s.find("\r\n"); at != std::string_view::npos; at = s.find("\r\n", at + 2)) {
    out.append(s.substr(copied, at - copied));
    copied = at + 1;  // the LF stays
  }
  out.append(s.substr(copied));
  return out;
}

bool isParameterByte(char c) {
  return (c >= '0' && c <= '9') || c == ';' || c == '?';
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

// Where the unfinished escape sequence at the end of s begins, or s.size() when there is none: a lone
// ESC, ESC "[" with parameter bytes only, or ESC "]" with no BEL after it.
size_t holdPoint(std::string_view s) {
  size_t hold = s.size();
  size_t lastBel = s.rfind('\x07');
  size_t osc = s.find("\x1b]", lastBel == std::string_view::npos ? 0 : lastBel + 1);
  if (osc != std::string_view::npos && s.size() - osc <= kMaxHeld) hold = osc;
  size_t esc = s.rfind('\x1b');
  if (esc != std::string_view::npos && esc < hold && s.size() - esc <= kMaxHeld) {
    std::string_view tail = s.substr(esc);
    bool open = tail.size() == 1;
    if (tail.size() >= 2 && tail[1] == '[') {
      open = true;
      for (char c : tail.substr(2)) open = open && isParameterByte(c);
    }
    if (open) hold = esc;
  }
  if (hold == s.size()) hold = incompleteUtf8Start(s);
  return hold;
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
  if (carriedCr_) text.insert(text.begin(), '\r');
  carriedCr_ = !text.empty() && text.back() == '\r';
  if (carriedCr_) text.pop_back();
  return joinCrLf(text);
}

std::string CleanCarry::flush() {
  std::string text = cleanEscapes(pending_);
  pending_.clear();
  if (carriedCr_) text.insert(text.begin(), '\r');
  carriedCr_ = false;
  return joinCrLf(text);
}

}  // namespace kiln::term
