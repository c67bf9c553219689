/*
 * Sizes the unpacking by the smallest of three limits, but at least one thread.
 */
#include "fetch/threads.h"

#include <algorithm>

#include "sys/cores.h"

namespace kiln::fetch {

unsigned unpackThreads(size_t entries, unsigned cores) {
  constexpr size_t most = 4, perThread = 256;
  // 600 entries allow 600 / 256 + 1 = 3; dividing first keeps SIZE_MAX from wrapping.
  return unsigned(std::max<size_t>(1, std::min<size_t>({most, cores, entries / perThread + 1})));
}

unsigned unpackThreads(size_t entries) {
  return unpackThreads(entries, sys::usableCores());
}

}  // namespace kiln::fetch
