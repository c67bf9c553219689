// A command-line parser with the usual single-dash rules: "-name value", "-name=value", a boolean set by
// its name alone or given "=true"/"=false", a double dash allowed in front, parsing stopping at the first
// argument that is not a flag (a lone "--" is consumed and ends the flags).
#pragma once

#include <string>
#include <vector>

namespace kiln::sys {

class FlagSet {
 public:
  explicit FlagSet(std::string program) : program_(std::move(program)) {}

  void stringFlag(std::string* target, std::string name, std::string usage);
  void boolFlag(bool* target, std::string name, std::string usage);

  // Outcome of parse: go on, or end the process with this exit code (2 for a bad command line, 0 for
  // -h and -help). The usage and any complaint have then been written to `complaint`.
  struct Outcome {
    bool proceed = true;
    int exitCode = 0;
    std::string complaint;
  };
  Outcome parse(const std::vector<std::string>& args);

  // "Usage of <program>:" and one entry per flag, sorted by name.
  std::string usage() const;

 private:
  struct Flag {
    std::string name, usage;
    std::string* text = nullptr;
    bool* boolean = nullptr;
    std::string defaultText;
  };
  const Flag* find(const std::string& name) const;

  std::string program_;
  std::vector<Flag> flags_;
};

// Reads a boolean the way the usual flag packages do: 1 t T TRUE true True, 0 f F FALSE false False.
bool parseBool(const std::string& s, bool* out);

}  // namespace kiln::sys
