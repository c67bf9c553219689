#!/bin/sh
# Checks that the includes under src/ follow the floors of docs/architecture.md: each file includes only
# what its floor's row there lets it include (floors below it, and SDL where a row names it), or what the
# doc's table of exceptions allows that one file. Prints each offending include as file:line and exits 1.
#
#   scripts/check-floors.sh [ROOT]     ROOT: the checkout (default: the one this script is in)
#
# The console's folder is read under both its names, console/ and the older build/.
set -eu

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
doc="$root/docs/architecture.md"
[ -f "$doc" ] || { echo "check-floors: no $doc" >&2; exit 1; }
[ -d "$root/src" ] || { echo "check-floors: no $root/src" >&2; exit 1; }

cd "$root"
# The files, one a line, sorted so that the report reads the same on every machine.
files=$(find src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | LC_ALL=C sort)

printf '%s\n' "$files" | awk -v doc="docs/architecture.md" '
function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
# A name as the doc writes it (`app/`, `main.cpp`, `SDL.h`) to the unit it stands for.
function unit(s) {
  s = trim(s); gsub(/`/, "", s); sub(/\/$/, "", s)
  if (s == "build") s = "console"
  return s
}
# Splits a cell of backticked names into out[1..n]; returns n ("-" or an empty cell: none).
function names(cell, out,   parts, n, i, k, s) {
  n = split(cell, parts, ","); k = 0
  for (i = 1; i <= n; i++) {
    s = unit(parts[i])
    if (s != "" && s != "-" && s != "—") out[++k] = s
  }
  return k
}
function fail(msg) { print msg; bad = 1 }

BEGIN {
  # The floor table: | floor | folders | may include | what it holds |, in the section "## Floors".
  # The exceptions: | file | may also include | why |, in the same section.
  section = 0; rows = 0
  while ((getline line < doc) > 0) {
    if (line ~ /^## /) { section = (line ~ /^## Floors/); table = ""; continue }
    if (!section || line !~ /^\|/) { if (line !~ /^\|/) table = ""; continue }
    ncol = split(line, col, "|")
    if (table == "") {  # the header row names the table
      h = tolower(trim(col[2]))
      table = (h == "floor") ? "floors" : (h == "file") ? "exceptions" : "other"
      continue
    }
    if (trim(col[2]) ~ /^-+$/) continue  # the row under the header
    if (table == "floors") {
      f = trim(col[2]) + 0
      n = names(col[3], us)
      for (i = 1; i <= n; i++) {
        floor[us[i]] = f; allowed[us[i]] = col[4]; rows++
      }
    } else if (table == "exceptions") {
      file = unit(col[2])
      n = names(col[3], us)
      for (i = 1; i <= n; i++) extra[file, us[i]] = 1
    }
  }
  close(doc)
  if (rows == 0) { fail(doc ": no floor table under \"## Floors\""); exit 1 }
  floor["SDL"] = 0  # a library, not a floor: only the rows that name it may include it
  # The table itself goes only downward: a row may name its own floor (an allowed neighbour), never one
  # above.
  for (u in allowed) {
    n = names(allowed[u], us)
    for (i = 1; i <= n; i++) {
      if (!(us[i] in floor)) fail(doc ": " u " may include " us[i] ", which is in no floor")
      else if (floor[us[i]] > floor[u]) fail(doc ": " u " (floor " floor[u] ") may include " us[i] " (floor " floor[us[i]] "), a floor above it")
      may[u, us[i]] = 1
    }
  }
}

{
  path = $0; rel = substr(path, 5)  # without "src/"
  if (rel ~ /\//) { from = rel; sub(/\/.*/, "", from); from = unit(from) } else from = rel
  if (!(from in floor)) {
    fail(path ": " from " is in no floor of " doc); next
  }
  test = (rel ~ /_test\.cpp$/)
  lineno = 0
  while ((getline text < path) > 0) {
    lineno++
    if (text !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) continue
    inc = text; sub(/^[ \t]*#[ \t]*include[ \t]*/, "", inc)
    quoted = (substr(inc, 1, 1) == "\"")
    inc = substr(inc, 2); sub(/[">].*/, "", inc)
    to = ""
    if (!quoted) {
      if (inc ~ /^SDL/) to = "SDL"  # SDL.h, SDL_video.h, SDL2/SDL.h ...
      else continue                 # the system and other libraries
    } else if (inc !~ /\//) {
      to = from                     # beside the file
    } else {
      top = inc; sub(/\/.*/, "", top)
      if (top == "support" && test) continue  # the tests helpers (tests/support)
      to = unit(top)
      if (!(to in floor) || to == "SDL") {
        fail(path ":" lineno ": includes \"" inc "\", which is in no floor of " doc); continue
      }
    }
    if (to == from || may[from, to] || extra[rel, to]) continue
    shown = quoted ? "\"" inc "\"" : "<" inc ">"
    fail(path ":" lineno ": " from " (floor " floor[from] ") includes " shown " (" to \
         (to == "SDL" ? "" : ", floor " floor[to]) "), which its row does not allow")
  }
  close(path)
}

END { exit bad }  # also after an exit in BEGIN, which sets bad first
'
