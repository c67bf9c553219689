/*
 * Fills the caller's own variables from command-line arguments. Registering a flag stores a
 * pointer to its variable and the variable's present value as the default text, so defaults must
 * be set first and the variables must outlive parsing. Parsing goes left to right, looks each name
 * up and writes at once; values written before a bad argument stay written. A failure's complaint
 * ends with the usage text.
 */
#include "sys/flags.h"

#include <algorithm>

namespace kiln::sys {

// Leaves *out alone when s is none of the twelve words.
bool parseBool(const std::string& s, bool* out) {
  static const char* yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* y : yes)
    if (s == y) return *out = true, true;
  for (const char* n : no)
    if (s == n) return *out = false, true;
  return false;
}

void FlagSet::stringFlag(std::string* target, std::string name, std::string usage) {
  flags_.push_back({std::move(name), std::move(usage), target, nullptr, *target});
}

void FlagSet::boolFlag(bool* target, std::string name, std::string usage) {
  flags_.push_back({std::move(name), std::move(usage), nullptr, target, *target ? "true" : "false"});
}

// The first of two flags with one name wins. The pointer goes into flags_, so registering another
// flag may invalidate it.
const FlagSet::Flag* FlagSet::find(const std::string& name) const {
  for (const Flag& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

std::string FlagSet::usage() const {
  std::vector<const Flag*> sorted;
  for (const Flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string out = "Usage of " + program_ + ":\n";
  for (const Flag* f : sorted) {
    out += "  -" + f->name;
    if (f->text) out += " string";
    out += "\n    \t" + f->usage;
    if (f->boolean && f->defaultText == "true") out += " (default true)";
    if (f->text && !f->defaultText.empty()) out += " (default \"" + f->defaultText + "\")";
    out += "\n";
  }
  return out;
}

FlagSet::Outcome FlagSet::parse(const std::vector<std::string>& args) {
  auto fail = [&](const std::string& why) { return Outcome{false, 2, why + "\n" + usage()}; };
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;  // the first non-flag ends parsing; so does a lone "-"
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) break;  // "--" ends the flags
    }
    std::string body = a.substr(dashes);
    if (body.empty() || body[0] == '-' || body[0] == '=') return fail("bad flag syntax: " + a);
    std::string name = body, value;
    bool hasValue = false;
    // Only the first "=" splits: "-shots=a=b" gives the value "a=b".
    if (size_t eq = body.find('='); eq != std::string::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    const Flag* f = find(name);
    if (!f) {
      // Reached only when no flag of that name was registered, so a program may define its own "h"
      // or "help".
      if (name == "help" || name == "h") return Outcome{false, 0, usage()};
      return fail("flag provided but not defined: -" + name);
    }
    if (f->boolean) {
      // A boolean doesn't look at the next argument: "-build false" sets true, then parsing stops
      // at "false".
      if (!hasValue) {
        *f->boolean = true;
      } else if (!parseBool(value, f->boolean)) {
        return fail("invalid boolean value \"" + value + "\" for -" + name + ": parse error");
      }
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + name);
      // Moves i past the value, so that the loop doesn't read it as a flag.
      value = args[++i];
    }
    *f->text = value;
  }
  return Outcome{};
}

}  // namespace kiln::sys
