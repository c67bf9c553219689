#include "console/console.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kiln::console {
namespace {

// "[n/m] text": group 1 the step, group 2 the step count, group 3 the text.
const RE2& stepRe() {
  static const RE2 re(R"(^\[(\d+)/(\d+)\]\s*(.+)$)");
  return re;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence that starts s[i] (a lead byte >= 0x80), or 0 when it is not one:
// overlong forms, surrogates and values past U+10FFFF are invalid.
size_t validSequence(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = at(i);
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; k++) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// Length of the Unicode white-space character at s[i], or 0. s is valid UTF-8 here.
size_t spaceAt(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
  unsigned char b = at(i);
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  if (b == 0xC2 && (at(i + 1) == 0x85 || at(i + 1) == 0xA0)) return 2;  // NEL, no-break space
  if (b == 0xE1 && at(i + 1) == 0x9A && at(i + 2) == 0x80) return 3;    // U+1680
  if (b == 0xE2 && at(i + 1) == 0x80) {
    unsigned char c = at(i + 2);
    if ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF)
      return 3;  // U+2000-200A, 2028, 2029, 202F
  }
  if (b == 0xE2 && at(i + 1) == 0x81 && at(i + 2) == 0x9F) return 3;  // U+205F
  if (b == 0xE3 && at(i + 1) == 0x80 && at(i + 2) == 0x80) return 3;  // U+3000
  return 0;
}

// Start of the trailing white space of s (valid UTF-8).
size_t trailingSpace(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 3) start--;
    size_t n = spaceAt(s, start);
    if (n == 0 || start + n != end) break;
    end = start;
  }
  return end;
}

std::string_view trimUnicodeSpace(std::string_view s) {
  size_t b = 0;
  while (size_t n = spaceAt(s, b)) b += n;
  s.remove_prefix(b);
  return s.substr(0, trailingSpace(s));
}

int64_t saturatingNumber(std::string_view digits) {
  constexpr int64_t max = std::numeric_limits<int64_t>::max();
  int64_t v = 0;
  for (char c : digits) {
    int d = c - '0';
    if (v > (max - d) / 10) return max;
    v = v * 10 + d;
  }
  return v;
}

// The groups of a text that stepRe matches. Asking RE2 only whether the text matches (its fast DFA)
// and reading the groups here costs a third of a submatch search, on every line of a ninja-style build.
struct StepGroups {
  std::string_view step, steps, text;
};
StepGroups stepGroups(std::string_view t) {
  auto digitsEnd = [&](size_t from) {
    while (from < t.size() && t[from] >= '0' && t[from] <= '9') from++;
    return from;
  };
  size_t slash = digitsEnd(1);
  size_t close = digitsEnd(slash + 1);
  size_t text = close + 1;
  // \s* is greedy but leaves .+ its one character.
  while (text + 1 < t.size() &&
         (t[text] == ' ' || t[text] == '\t' || t[text] == '\n' || t[text] == '\f' || t[text] == '\r')) {
    text++;
  }
  return {t.substr(1, slash - 1), t.substr(slash + 1, close - slash - 1), t.substr(text)};
}

constexpr std::string_view cutMark = " \u2026 ";

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Ends the current line: a trimmed step line sets the step fields; a new empty line follows.
void endLine(Console& c) {
  std::string_view trimmed = trimUnicodeSpace(c.lines.back());
  if (!trimmed.empty() && trimmed.front() == '[' &&
      RE2::PartialMatch(re2::StringPiece(trimmed.data(), trimmed.size()), stepRe())) {
    StepGroups g = stepGroups(trimmed);
    c.step = saturatingNumber(g.step);
    c.steps = saturatingNumber(g.steps);
    c.stepText.assign(g.text);
  }
  c.lines.emplace_back();
}

}  // namespace

void Console::append(std::string_view text) {
  std::string& line = lines.back();
  if (head_ == 0) {
    if (line.size() + text.size() <= maxLineBytes) {
      line.append(text);
      return;
    }
    // The first cut: the first half of the line stays as it is, up to a whole character, then the mark.
    auto at = [&](size_t k) { return k < line.size() ? line[k] : text[k - line.size()]; };
    size_t h = maxLineBytes / 2;
    while (h > 0 && continuation(at(h))) h--;
    std::string rest;
    if (h <= line.size()) {
      rest = line.substr(h);
      line.resize(h);
    } else {
      size_t taken = h - line.size();
      line.append(text.substr(0, taken));
      text.remove_prefix(taken);
    }
    head_ = h;
    line.append(cutMark);
    line.append(rest);
  }
  // Only the last part of a long text can stay.
  line.append(text.substr(text.size() > maxLineBytes ? text.size() - maxLineBytes : 0));
  size_t endStart = head_ + cutMark.size(), keep = maxLineBytes - endStart;
  if (line.size() - endStart > keep) {
    size_t from = line.size() - keep;
    while (from < line.size() && continuation(line[from])) from++;
    line.erase(endStart, from - endStart);
  }
}

void Console::reset(std::string text) {
  lines.assign(1, "");
  head_ = 0;
  step = steps = 0;
  stepText = std::move(text);
}

void Console::out(std::string_view s) {
  if (s.empty()) return;
  if (lines.empty()) lines.emplace_back();
  size_t i = 0;
  while (i < s.size()) {
    // Copy the longest run of ordinary characters at once.
    size_t run = i;
    while (run < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[run]);
      if (b < 0x80) {
        if (b == '\t' || b == '\n' || b == '\r' || b == '\b') break;
        run++;
      } else if (size_t n = validSequence(s, run)) {
        run += n;
      } else {
        break;
      }
    }
    if (run > i) {
      append(s.substr(i, run - i));
      i = run;
      if (i == s.size()) break;
    }
    switch (s[i]) {
      case '\t':
        append("    ");
        break;
      case '\n':
        endLine(*this);
        head_ = 0;
        break;
      case '\r':
        lines.back().clear();
        head_ = 0;
        break;
      case '\b': {
        // Back over the last character, which what follows replaces: the terminal's echo of an erased
        // key ("\b \b") erases it. The mark of a cut line stays.
        std::string& line = lines.back();
        size_t floor = head_ > 0 ? head_ + cutMark.size() : 0, at = line.size();
        while (at > floor && continuation(line[at - 1])) at--;
        if (at > floor) line.resize(at - 1);
        break;
      }
      default:
        append(replacement);
        break;
    }
    i++;
  }
  if (lines.size() > maxLines) lines.erase(lines.begin(), lines.end() - maxLines);
}

std::string logText(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\r') c = '\n';
  }
  return out;
}

std::string formatDuration(int64_t seconds) {
  std::string sign;
  uint64_t v = static_cast<uint64_t>(seconds);
  if (seconds < 0) {
    sign = "-";
    v = 0 - v;
  }
  uint64_t h = v / 3600, m = v / 60 % 60, s = v % 60;
  std::string out = sign;
  if (h > 0) out += std::to_string(h) + "h";
  if (h > 0 || m > 0) out += std::to_string(m) + "m";
  out += std::to_string(s) + "s";
  return out;
}

}  // namespace kiln::console
