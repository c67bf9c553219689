// The cores of the affinity mask and the control groups' CPU quota.
#include <sched.h>

#include <cerrno>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "sys/cores.h"

namespace kiln::sys {
namespace {

// The cores in the calling thread's affinity mask; 0 when the system does not say.
unsigned affinityCores() {
#ifdef __linux__
  // A mask for more cores than cpu_set_t holds is asked for in growing sizes.
  for (size_t cpus = CPU_SETSIZE; cpus <= (size_t(1) << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) return 0;
    size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    if (sched_getaffinity(0, bytes, set) == 0) {
      unsigned n = unsigned(CPU_COUNT_S(bytes, set));
      CPU_FREE(set);
      return n;
    }
    CPU_FREE(set);
    if (errno != EINVAL) return 0;
  }
#endif
  return 0;
}

std::optional<std::string> readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

unsigned usableCores() {
  unsigned cores = affinityCores();
  if (cores == 0) cores = std::thread::hardware_concurrency();
#ifdef __linux__
  if (std::optional<unsigned> quota = quotaCores(readText); quota && *quota < cores) cores = *quota;
#endif
  return cores > 0 ? cores : 1;
}

}  // namespace kiln::sys
