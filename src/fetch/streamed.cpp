// The streaming reader's compact record of the entries it read (streamed.h).
#include "fetch/streamed.h"

#include <algorithm>

namespace kiln::fetch {
namespace {

// The count fits 16 bits because add takes only names and paths shorter than 64 KiB.
uint16_t sharedLength(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) i++;
  return uint16_t(i);
}

}  // namespace

size_t Streamed::add(std::string_view name, std::string_view rel) {
  const size_t index = count_;
  if (index % kBlock == 0) {
    if (!blocks_.empty()) blocks_.back()->text.shrink_to_fit();  // a full block's text grows no more
    blocks_.push_back(std::make_unique<Block>());
    lastName_.clear();  // a block's first entry is whole, so that a block decodes without those before
    lastRel_.clear();
  }
  Block& b = *blocks_.back();
  StreamedEntry& e = b.entries[index % kBlock];
  e.nameShared = sharedLength(lastName_, name);
  e.nameNew = uint16_t(name.size() - e.nameShared);
  b.text.append(name.substr(e.nameShared));
  // For "top/d0/f1" with path "d0/f1" the path adds no text, only its length 5. The slash check
  // keeps "b" from counting as the tail of "top/ab", so a tail starts at a path component.
  if (rel.size() <= name.size() && name.ends_with(rel) &&
      (rel.size() == name.size() || name[name.size() - rel.size() - 1] == '/')) {
    e.relShared = StreamedEntry::kTail;
    e.relNew = uint16_t(rel.size());
  } else {
    // The cap keeps a real shared length of 0xFFFF from being read as the kTail marker; the byte
    // given up goes into the text.
    e.relShared = std::min<uint16_t>(sharedLength(lastRel_, rel), StreamedEntry::kTail - 1);
    e.relNew = uint16_t(rel.size() - e.relShared);
    b.text.append(rel.substr(e.relShared));
  }
  lastName_.assign(name);
  lastRel_.assign(rel);
  count_++;
  return index;
}

void Streamed::dropBefore(size_t index) {
  // Index 5000 drops block 0 (4096 <= 5000) and keeps block 1 (8192 > 5000). Bounding by count_
  // keeps a partly filled last block, which add still writes to.
  while (!blocks_.empty() && (firstBlock_ + 1) * kBlock <= std::min(index, count_)) {
    blocks_.pop_front();
    firstBlock_++;
  }
}

// Decoding starts at the first kept entry, whatever from is, since each entry needs the strings of
// the one before.
Streamed::Walk::Walk(const Streamed& s, size_t from) : s_(s), next_(s.first()) {
  if (ok()) decode();
  while (ok() && next_ < from) next();
}

void Streamed::Walk::next() {
  next_++;
  // Offsets restart with each block's text; name_ and rel_ need no clearing, as a block's first
  // entry shares 0 bytes.
  if (next_ % kBlock == 0) textAt_ = 0;
  if (ok()) decode();
}

void Streamed::Walk::decode() {
  const StreamedEntry& e = s_[next_];
  const std::string& text = s_.block(next_).text;
  name_.resize(e.nameShared);
  name_.append(text, textAt_, e.nameNew);
  textAt_ += e.nameNew;
  if (e.relShared == StreamedEntry::kTail) {
    // The tail is cut from name_, so the name has to be rebuilt first.
    rel_.assign(name_, name_.size() - e.relNew, e.relNew);
  } else {
    rel_.resize(e.relShared);
    rel_.append(text, textAt_, e.relNew);
    textAt_ += e.relNew;
  }
}

}  // namespace kiln::fetch
