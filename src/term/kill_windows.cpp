#include "term/term.h"
#include "term/tree_windows.h"

namespace kiln::term {

// Only a setup of this process's, still running, is ended: through its job (or its handle), never by the
// pid alone, which another process may hold once the setup has gone.
void Kill(int64_t pid) {
  if (pid <= 0 || pid > 0xffffffffLL) return;
  if (std::shared_ptr<detail::Tree> tree = detail::listedTree(DWORD(pid))) tree->end();
}

}  // namespace kiln::term
