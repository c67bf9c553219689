// The cores of the process's affinity mask.
#include <windows.h>

#include <bitset>
#include <thread>

#include "sys/cores.h"

namespace kiln::sys {

unsigned usableCores() {
  DWORD_PTR process = 0, system = 0;
  unsigned cores = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    cores = unsigned(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
  }
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

}  // namespace kiln::sys
