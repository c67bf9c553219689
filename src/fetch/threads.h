// How many threads unpack an archive side by side.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiln::fetch {

// The threads for this many entries to write (SIZE_MAX: not known yet): up to four, never more than the
// cores the process may run on (sys::usableCores), and one for every 256 entries, so that a small
// archive is written by one.
unsigned unpackThreads(size_t entries = SIZE_MAX);

// The same rule for a given number of usable cores.
unsigned unpackThreads(size_t entries, unsigned cores);

}  // namespace kiln::fetch
