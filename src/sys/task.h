// Background tasks: one std::thread per job, ending by itself.
#pragma once

#include <functional>

namespace kiln::sys {

// Starts job on a detached thread. An exception that escapes it is logged as a panic and the thread
// ends; the program carries on.
void spawn(std::function<void()> job);

}  // namespace kiln::sys
