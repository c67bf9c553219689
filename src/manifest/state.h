// The saved per-game state, its file and its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/error.h"

namespace kiln::manifest {

// How long one step of a finished build took: its number ("[n/m]", 0 before the first), its text and
// its whole seconds.
struct StepTime {
  int64_t step = 0;
  std::string text;
  int64_t seconds = 0;
  bool operator==(const StepTime&) const = default;
};

struct State {
  std::string Root;   // the build root
  std::string Game;   // the folder that holds the user's copy of the game
  std::string Built;  // the commit of the last successful build
  // The picked choice ids; nullopt is "no list at all" and is written as null.
  std::optional<std::vector<std::string>> Picked;
  // The steps of the last finished build, in order; empty until one finished (and then not written).
  std::vector<StepTime> Times;
};

// Decodes bytes over st. Keys match regardless of letter case; a missing or null key keeps the field's
// value; a field of the wrong type keeps its value while the others are read. Text that is not JSON
// changes nothing. Returns the first decoding problem (callers that follow the silent rules ignore it).
Error decodeState(std::string_view bytes, State& st);

// Two-space indented JSON, keys in the order root, game, built, picked, then "times" (a list of
// {"step", "text", "seconds"}) only when there are any; no line break after the closing brace, "<", ">" and
// "&" written as \u003c, \u003e and \u0026.
std::string encodeState(const State& st);

// <config>/kiln-launcher/<name>.json, where config falls back to the home folder and then to ".".
std::string statePath(const std::string& name);

// The last element of an owner/name repository text, trailing slashes ignored; "." when empty.
std::string repoName(std::string_view repo);

// Writes st to path through a temporary file beside it that is renamed over it, so that a crash leaves
// the old file or the new one. Creates the folder (0777) and the file (0666), less the umask.
Error writeState(const std::string& path, const State& st);

}  // namespace kiln::manifest
