#include "term/tree_windows.h"

#include <map>
#include <mutex>
#include <string>

#include "term/term.h"

namespace kiln::term::detail {
namespace {

// Whether the job still holds a running process; true when it cannot be asked.
bool jobRunning(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr)) {
    return true;
  }
  return info.ActiveProcesses > 0;
}

// The running setups' trees. Kill takes a pid (the interface both systems share), and only this list
// turns it into a tree of this process's own.
struct TreeList {
  std::mutex mu;
  std::map<DWORD, std::shared_ptr<Tree>> trees;
};
TreeList& treeList() {
  static TreeList list;
  return list;
}

}  // namespace

Handle Tree::makeJob() {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return {};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return {};
  return job;
}

bool Tree::running() const {
  if (job_) return jobRunning(job_.get());
  return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

void Tree::end() {
  if (job_) {
    TerminateJobObject(job_.get(), 1);
    // The processes end a moment after the call; the tree is gone when the job holds none.
    WaitForSingleObject(process_.get(), 5000);
    for (int i = 0; i < 100 && jobRunning(job_.get()); i++) Sleep(50);
    return;
  }
  // No job: taskkill takes the tree (where it knows /T), while the handle held keeps the pid this
  // process's; the process itself is ended through its handle in any case.
  Command c{"taskkill", {"/T", "/F", "/PID", std::to_string(pid_)}, {}, {}};
  (void)c.run();
  TerminateProcess(process_.get(), 1);
  WaitForSingleObject(process_.get(), 5000);
}

void listTree(std::shared_ptr<Tree> tree) {
  TreeList& l = treeList();
  std::lock_guard<std::mutex> lock(l.mu);
  DWORD pid = tree->pid();
  l.trees[pid] = std::move(tree);
}

void unlistTree(DWORD pid) {
  TreeList& l = treeList();
  std::lock_guard<std::mutex> lock(l.mu);
  l.trees.erase(pid);
}

std::shared_ptr<Tree> listedTree(DWORD pid) {
  TreeList& l = treeList();
  std::lock_guard<std::mutex> lock(l.mu);
  auto it = l.trees.find(pid);
  return it == l.trees.end() ? nullptr : it->second;
}

}  // namespace kiln::term::detail
