#include "fetch/inflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>

namespace kiln::fetch {

uint32_t crc32(uint32_t crc, const char* p, size_t n) {
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(p), uint64_t(n));
}

Inflater::Inflater(size_t piece) : s_(std::make_unique<inflate_state>()), out_(piece) {
  isal_inflate_init(s_.get());
}

Inflater::~Inflater() = default;

void Inflater::reset() {
  isal_inflate_reset(s_.get());
  ended_ = false;
}

void Inflater::take(const char* in, size_t n) {
  s_->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in));
  s_->avail_in = uint32_t(n);
}

Inflater::Run Inflater::run(size_t* made) {
  if (ended_) return Run::end;
  const uint32_t inBefore = s_->avail_in;
  s_->next_out = reinterpret_cast<uint8_t*>(out_.data());
  s_->avail_out = uint32_t(out_.size());
  const int rc = isal_inflate(s_.get());
  *made = out_.size() - s_->avail_out;
  // A raw stream has no dictionary to ask for: any other answer than ISAL_DECOMP_OK is a fault.
  if (rc != ISAL_DECOMP_OK) return Run::bad;
  if (s_->block_state == ISAL_BLOCK_FINISH) {
    ended_ = true;
    return Run::end;
  }
  if (*made == out_.size()) return Run::going;  // a full piece: more output may be waiting
  if (s_->avail_in == 0) return Run::more;
  // Input left, room left and no end: ISA-L made no progress, which a valid stream never does.
  return *made > 0 || s_->avail_in < inBefore ? Run::going : Run::bad;
}

size_t Inflater::left() const {
  // ISA-L reads ahead into its bit buffer: whole bytes there past the stream's end are input not used.
  return s_->avail_in + size_t(std::max(0, s_->read_in_length)) / 8;
}

}  // namespace kiln::fetch
