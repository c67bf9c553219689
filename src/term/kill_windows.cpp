#include <string>

#include "term/term.h"

namespace kiln::term {

// taskkill takes the whole tree (/T) and forces the end (/F). Whether it could start and what it
// answered do not matter: a process that is already gone is no failure.
void Kill(int64_t pid) {
  Command c{"taskkill", {"/T", "/F", "/PID", std::to_string(pid)}, {}, {}};
  (void)c.run();
}

}  // namespace kiln::term
