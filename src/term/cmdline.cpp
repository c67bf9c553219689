#include "term/cmdline.h"

namespace kiln::term {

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

std::string windowsCommandLine(const std::vector<std::string>& argv) {
  if (argv.empty()) return "";
  const std::string& prog = argv[0];
  bool quote = prog.empty();
  for (size_t i = 0; i < prog.size() && !quote; i++) {
    auto c = static_cast<unsigned char>(prog[i]);
    quote = c <= ' ' || (c == '"' && i == 0);
  }
  std::string line;
  if (quote) {
    // A program name has no escape for an inner quote: it is left out.
    line += '"';
    for (char c : prog) {
      if (c != '"') line += c;
    }
    line += '"';
  } else {
    line = prog;
  }
  for (size_t i = 1; i < argv.size(); i++) {
    line += ' ';
    line += quoteArgument(argv[i]);
  }
  return line;
}

}  // namespace kiln::term
