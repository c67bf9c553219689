// The record the streaming reader (stream.h) keeps of the local headers it read and the files it wrote
// from them, for unzip's pass to hold to the central directory. An archive may have hundreds of
// thousands of entries, so an entry costs 32 bytes and the few new bytes of its name and path (each is
// stored as the part it shares with the entry before and the rest), in blocks that the pass drops as it
// goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fetch/central_directory.h"

namespace kiln::fetch {

// The local header of one entry that lands inside the destination, and whether the entry was written
// from it (a folder made; a file whole, its CRC and size the declared ones).
struct StreamedEntry {
  uint64_t compressed = 0, size = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  uint16_t givenMode : 12 = 0;  // the mode the central directory gave it while it arrived; 0: none (plainFilePerm)
  uint16_t folder : 1 = 0;
  uint16_t written : 1 = 0;
  // Its name and path, coded against the entry before (Streamed::Walk decodes them).
  uint16_t nameShared = 0, nameNew = 0;
  uint16_t relShared = 0, relNew = 0;  // relShared kTail: the path is the name's last relNew bytes
  static constexpr uint16_t kTail = 0xFFFF;
};

class Streamed {
  static constexpr size_t kBlock = 4096;  // entries a block
  struct Block {
    StreamedEntry entries[kBlock];
    std::string text;  // the new bytes of their names and paths; the first entry's whole
  };

 public:
  // Appends an entry with these name and path (each shorter than 64 KiB); its index.
  size_t add(std::string_view name, std::string_view rel);
  size_t size() const { return count_; }
  // The entry at index; not one dropped.
  StreamedEntry& operator[](size_t index) { return block(index).entries[index % kBlock]; }
  const StreamedEntry& operator[](size_t index) const { return block(index).entries[index % kBlock]; }
  // The first entry kept.
  size_t first() const { return firstBlock_ * kBlock; }
  // Drops the whole blocks of entries below index.
  void dropBefore(size_t index);

  // The entries' names and paths in order, from an entry kept on.
  class Walk {
   public:
    explicit Walk(const Streamed& s) : Walk(s, s.first()) {}
    Walk(const Streamed& s, size_t from);
    // Whether an entry is at hand (index() below size()).
    bool ok() const { return next_ < s_.size(); }
    size_t index() const { return next_; }
    // The entry at hand's name and path: valid until next().
    std::string_view name() const { return name_; }
    std::string_view rel() const { return rel_; }
    // Whether its path is the end of its name (the name without its top folder).
    bool relIsTail() const { return s_[next_].relShared == StreamedEntry::kTail; }
    // Moves to the next entry.
    void next();

   private:
    void decode();
    const Streamed& s_;
    size_t next_;
    size_t textAt_ = 0;  // in the block's text, after the entry at hand
    std::string name_, rel_;
  };

  // The central directory as it arrived right after the last local entry, parsed on the way, only its
  // names kept; unzip's pass takes it when the end record names it.
  std::optional<CentralDirectory> central;

 private:
  Block& block(size_t index) const { return *blocks_[index / kBlock - firstBlock_]; }

  std::deque<std::unique_ptr<Block>> blocks_;
  size_t firstBlock_ = 0;  // the number of blocks dropped
  size_t count_ = 0;
  std::string lastName_, lastRel_;  // the entry before's, for the coding
};

}  // namespace kiln::fetch
