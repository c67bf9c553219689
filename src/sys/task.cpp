/*
 * Runs a job on a detached thread inside a catch-all, since an exception leaving the thread's
 * function would end the program.
 */
#include "sys/task.h"

#include <exception>
#include <thread>

#include "sys/fatal.h"

namespace kiln::sys {

void spawn(std::function<void()> job) {
  std::thread([job = std::move(job)] {
    try {
      job();
    } catch (const std::exception& e) {
      notePanic(e.what());
    } catch (...) {
      notePanic("unknown exception");
    }
  }).detach();
}

}  // namespace kiln::sys
