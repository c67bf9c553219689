// A zip entry's deflated data (raw deflate, method 8) inflated by ISA-L, and the CRC-32 that zip records,
// in one place for the unpacker's copier and the streaming reader's writers. ISA-L inflates about twice
// as fast as zlib; the differential fuzz target (fuzz/inflate_fuzz.cpp) holds the two to the same output
// and the same verdict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct inflate_state;

namespace kiln::fetch {

// The CRC-32 of zip (and zlib's crc32) of the n bytes at p, continuing crc; 0 starts one.
uint32_t crc32(uint32_t crc, const char* p, size_t n);

// One thread's inflater, kept from entry to entry: reset() starts a stream, feed() hands it the stream's
// bytes in order and their output to a sink in pieces of at most the size given at construction.
class Inflater {
 public:
  explicit Inflater(size_t piece);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  void reset();

  enum class Step {
    more,     // all of the input taken; the stream goes on
    end,      // the stream ended; left() of the bytes fed come after it
    bad,      // not a valid deflate stream
    refused,  // the sink refused a piece
  };
  // Inflates the n bytes at in, handing each piece of output to put(const char*, size_t), which returns
  // false to stop. After the end, more input is not taken (left() counts it).
  template <class Put>
  Step feed(const char* in, size_t n, Put&& put) {
    take(in, n);
    for (;;) {
      size_t made = 0;
      const Run r = run(&made);
      if (r == Run::bad) return Step::bad;
      if (made > 0 && !put(out_.data(), made)) return Step::refused;
      if (r == Run::end) return Step::end;
      if (r == Run::more) return Step::more;
    }
  }
  // How many of the bytes fed follow the stream's end: the last input's rest and what ISA-L read ahead,
  // which may reach back into the input before.
  size_t left() const;

 private:
  enum class Run { going, more, end, bad };
  void take(const char* in, size_t n);
  Run run(size_t* made);

  std::unique_ptr<inflate_state> s_;
  std::vector<char> out_;
  bool ended_ = false;
};

}  // namespace kiln::fetch
