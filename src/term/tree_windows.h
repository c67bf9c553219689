// A started setup's process tree: the process and the job that holds it with everything it starts. The job
// ends every process in it when its last handle closes, and only this process holds a handle to it, so the
// end of kiln.exe in any way (closed, crashed, ended from the Task Manager) ends the whole tree too.
#pragma once

#include <windows.h>

#include <memory>

#include "term/child_windows.h"

namespace kiln::term::detail {

class Tree {
 public:
  // A job that kills its processes when its last handle closes, not inherited by any child. Empty when
  // the system refuses one.
  static Handle makeJob();

  // process: the tree's first process, started suspended and already put into job (an empty job when
  // that failed: then the tree is ended with taskkill /T while the process handle is still held, so that
  // its pid cannot have been reused).
  Tree(Handle job, Handle process, DWORD pid)
      : job_(std::move(job)), process_(std::move(process)), pid_(pid) {}

  // Ends every process of the tree and returns once they are gone (or after about five seconds, for a
  // process the system does not end).
  void end();

  // Whether any process of the tree still runs (without a job: whether the first one does).
  bool running() const;

  HANDLE process() const { return process_.get(); }
  DWORD pid() const { return pid_; }
  bool hasJob() const { return bool(job_); }

 private:
  Handle job_, process_;
  const DWORD pid_;
};

// The trees of the running setups, by pid, for Kill. A tree is listed from its start until its run has
// ended and is dropped from the list before its process handle closes, so that a listed pid always names
// that process and never one that reused the number.
void listTree(std::shared_ptr<Tree> tree);
void unlistTree(DWORD pid);
std::shared_ptr<Tree> listedTree(DWORD pid);

}  // namespace kiln::term::detail
