#include "term/cmdline.h"

#include <cstring>

namespace kiln::term {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool endsWithNoCase(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; i++) {
    if (lower(s[s.size() - n + i]) != suffix[i]) return false;
  }
  return true;
}

// The last element of a path, either separator.
std::string baseName(const std::string& path) {
  size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

bool namesCmd(const std::string& program) {
  std::string base = baseName(program);
  for (char& c : base) c = lower(c);
  return base == "cmd" || base == "cmd.exe";
}

// The switch's letter ("/C" gives 'c'), or 0 for an element that is no switch.
char switchLetter(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '/' ? lower(arg[1]) : 0;
}

std::string programPart(const std::string& prog) {
  bool quote = prog.empty();
  for (size_t i = 0; i < prog.size() && !quote; i++) {
    auto c = static_cast<unsigned char>(prog[i]);
    quote = c <= ' ' || (c == '"' && i == 0);
  }
  if (!quote) return prog;
  // A program name has no escape for an inner quote: it is left out.
  std::string out = "\"";
  for (char c : prog) {
    if (c != '"') out += c;
  }
  return out + '"';
}

// Whether a batch parameter holding c needs double quotes to stay one parameter and plain text.
bool batchNeedsQuotes(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  return std::strchr("#$*+-./:?@\\_", c) == nullptr;
}

}  // namespace

std::string quoteArgument(const std::string& arg) {
  if (arg.empty()) return "\"\"";
  bool needsBackslash = arg.find_first_of("\"\\") != std::string::npos;
  bool hasSpace = arg.find_first_of(" \t") != std::string::npos;
  if (!needsBackslash && !hasSpace) return arg;
  std::string out;
  if (hasSpace) out += '"';
  size_t slashes = 0;  // the run of backslashes just written
  for (char c : arg) {
    if (c == '\\') {
      slashes++;
    } else if (c == '"') {
      out.append(slashes + 1, '\\');  // doubles the run and escapes the quote itself
      slashes = 0;
    } else {
      slashes = 0;
    }
    out += c;
  }
  if (hasSpace) {
    out.append(slashes, '\\');  // the run before the closing quote
    out += '"';
  }
  return out;
}

bool isBatchFile(const std::string& path) {
  return endsWithNoCase(path, ".bat") || endsWithNoCase(path, ".cmd");
}

Result<std::string> argumentForCmd(const std::string& arg, bool forProgram) {
  if (arg.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    return Error::msg("it holds a line break, where cmd ends the command");
  }
  std::string quoted;
  if (forProgram) {
    quoted = quoteArgument(arg);
  } else {
    if (arg.find('"') != std::string::npos)
      return Error::msg("it holds a double quote, which a batch file cannot be given");
    bool quote = arg.empty();
    for (char c : arg) quote = quote || batchNeedsQuotes(c);
    quoted = quote ? '"' + arg + '"' : arg;
  }
  std::string out;
  for (char c : quoted) {
    if (c == '%') {
      // cmd expands %NAME% before anything else, inside quotes too, and a caret does not stop it on every
      // cmd. "%cd:~,%" is an empty piece of the current folder, so the % before it starts no name.
      out += "%%cd:~,%";
      continue;
    }
    if (std::strchr("^&|<>()!\"", c)) out += '^';
    out += c;
  }
  return out;
}

Result<std::string> windowsCommandLine(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::string();
  std::string line = programPart(argv[0]);
  size_t i = 1;
  if (namesCmd(argv[0])) {
    // The escapes below need command extensions (for "%cd:~,%") and no delayed expansion (for "!"):
    // both are cmd's defaults, which the registry can change, so they are asked for unless the command
    // gives its own.
    bool extensions = false, delayed = false;
    size_t c = 1;
    for (; c < argv.size() && switchLetter(argv[c]) != 0; c++) {
      char s = switchLetter(argv[c]);
      if (s == 'c' || s == 'k') break;
      extensions = extensions || s == 'e';
      delayed = delayed || s == 'v';
    }
    if (c < argv.size() && (switchLetter(argv[c]) == 'c' || switchLetter(argv[c]) == 'k')) {
      if (!extensions) line += " /e:on";
      if (!delayed) line += " /v:off";
      for (; i <= c; i++) line += ' ' + quoteArgument(argv[i]);
      // The command after /c, in one more pair of quotes: cmd takes off the first and the last quote of
      // the line, which keeps the command's own escaped quotes as they are.
      std::string command;
      bool forProgram = false;
      for (; i < argv.size(); i++) {
        Result<std::string> part = argumentForCmd(argv[i], forProgram);
        if (!part.ok()) return Error::wrap("cmd cannot be given \"" + argv[i] + "\"", part.error());
        if (i == c + 1) {
          forProgram = endsWithNoCase(argv[i], ".exe") || endsWithNoCase(argv[i], ".com");
        } else {
          command += ' ';
        }
        command += *part;
      }
      return line + " \"" + command + '"';
    }
  }
  for (; i < argv.size(); i++) line += ' ' + quoteArgument(argv[i]);
  return line;
}

}  // namespace kiln::term
