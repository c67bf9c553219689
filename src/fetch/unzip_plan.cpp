// The first stage of unzip: the entries to write, from the central directory, held to the local headers
// that the streaming reader wrote from.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <functional>
#include <string>
#include <unordered_map>

#include "fetch/entry_names.h"
#include "fetch/stream.h"
#include "fetch/unpack.h"
#include "fetch/unzip_stages.h"
#include "fetch/zip_reading.h"
#include "sys/strings.h"

namespace kiln::fetch {
namespace {

// The local headers read while the archive arrived, taken by the central directory's entries by name:
// for each name its first header not yet taken. The headers come in the directory's order as a rule,
// so a walk through them finds each one, and drops those behind it; only where the two orders part is
// a map made, of the headers left.
class StreamedMatch {
 public:
  explicit StreamedMatch(Streamed* s) : s_(s), taken_(s ? s->size() : 0, false) {
    if (s) walk_.emplace(*s);
  }

  // The walk at the header that the entry name will take when it is the next one in order (its path:
  // rel()), without taking it; or nullptr.
  const Streamed::Walk* peek(std::string_view name) const {
    if (!s_ || mapped_ || !walk_->ok() || walk_->name() != name) return nullptr;
    return &*walk_;
  }

  // The header that the entry name takes, if any.
  std::optional<StreamedEntry> take(std::string_view name) {
    if (!s_) return std::nullopt;
    if (!mapped_) {
      if (!walk_->ok()) return std::nullopt;
      if (walk_->name() == name) {
        const size_t i = walk_->index();
        const StreamedEntry e = (*s_)[i];
        taken_[i] = true;
        walk_->next();
        s_->dropBefore(walk_->index());
        return e;
      }
      for (; walk_->ok(); walk_->next()) {
        names_.emplace_back(walk_->name());
        byName_[names_.back()].push_back(walk_->index());
      }
      for (auto& [n, at] : byName_) std::reverse(at.begin(), at.end());  // the first at the back
      mapped_ = true;
    }
    auto it = byName_.find(name);
    if (it == byName_.end() || it->second.empty()) return std::nullopt;
    size_t i = it->second.back();
    it->second.pop_back();
    taken_[i] = true;
    return (*s_)[i];
  }

  // The name of the first header that no entry took, if any.
  std::optional<std::string> untaken() const {
    if (!s_) return std::nullopt;
    for (size_t i = s_->first(); i < taken_.size(); i++) {
      if (!taken_[i]) return std::string(Streamed::Walk(*s_, i).name());
    }
    return std::nullopt;
  }

 private:
  Streamed* s_;
  std::vector<bool> taken_;
  std::optional<Streamed::Walk> walk_;  // before the map: every header before it is taken, none after
  bool mapped_ = false;
  std::deque<std::string> names_;  // of the headers mapped
  std::unordered_map<std::string_view, std::vector<size_t>> byName_;
};

// Removes the files written while the archive arrived, those planned and those not reached: new files
// all, since the streaming writer replaces none. The folders it made stay.
void removeStreamed(const Plan& plan, const Streamed& streamed, const std::string& root) {
  Beneath written(root);
  for (const Planned& p : plan.entries) {
    if (p.streamed && p.streamedAsFile) (void)written.removeFile(p.rel(), p.name());
  }
  for (Streamed::Walk w(streamed); w.ok(); w.next()) {
    const StreamedEntry& e = streamed[w.index()];
    if (e.written && !e.folder) (void)written.removeFile(w.rel(), w.name());
  }
}

// What the central directory says of an entry; known: its size, compressed size, CRC and method all are
// (libzip may lack one).
struct EntryFacts {
  EntryKind kind;
  uint64_t size = 0, compressed = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  bool sized = true, known = true;
};

Error badArchive(std::string text) {
  return Error::msg(std::move(text), ErrorKind::badArchive);
}

Result<std::string_view> nameOf(const CentralDirectory* cd, zip_t* za, uint64_t i, const std::string& zipPath) {
  if (cd) return cd->name(cd->entries[i]);
  const char* raw = zl().get_name(za, i, 0);
  if (!raw) return badArchive("open " + zipPath + ": " + zl().strerror(za));
  return std::string_view(raw);
}

Result<EntryFacts> factsOf(const CentralDirectory* cd, zip_t* za, uint64_t i, std::string_view name) {
  EntryFacts f;
  if (cd) {
    const CentralEntry& c = cd->entries[i];
    f.kind = entryKind(c.opsys, c.external, name);
    f.size = c.size;
    f.compressed = c.compressed;
    f.crc = c.crc;
    f.method = c.method;
    return f;
  }
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zl().file_get_external_attributes(za, i, 0, &opsys, &attr) < 0) {
    return badArchive(std::string(name) + ": " + zl().strerror(za));
  }
  f.kind = entryKind(opsys, attr, name);
  zip_stat_t sb;
  zl().stat_init(&sb);
  f.sized = zl().stat_index(za, i, 0, &sb) == 0 && (sb.valid & ZIP_STAT_SIZE);
  constexpr zip_uint64_t all = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  f.known = (sb.valid & all) == all;
  f.size = sb.size;
  f.compressed = sb.comp_size;
  f.crc = sb.crc;
  f.method = sb.comp_method;
  return f;
}

// The last file entry of each path as Windows compares paths (its index in the archive), by the 64-bit
// hash of its fileKey, in one open-addressed table: a plan over tens of thousands of entries makes no
// string per entry for it.
class LastSpelling {
 public:
  // Room for up to expected entries without growing.
  explicit LastSpelling(size_t expected) {
    size_t n = 1024;
    while (3 * n < 4 * expected) n *= 2;
    hashes_.assign(n, 0);
    ats_.assign(n, kFree);
  }
  // Records entry at under hash h; the entry recorded under h before, or SIZE_MAX.
  size_t exchange(uint64_t h, size_t at) {
    if (4 * (count_ + 1) > 3 * ats_.size()) grow();
    const size_t i = find(h);
    const size_t before = ats_[i] == kFree ? SIZE_MAX : ats_[i];
    count_ += ats_[i] == kFree ? 1 : 0;
    hashes_[i] = h;
    ats_[i] = uint32_t(at);
    return before;
  }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  // Two arrays, 12 bytes a slot: a plan of hundreds of thousands of files holds one.
  size_t find(uint64_t h) const {
    const size_t mask = ats_.size() - 1;
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
      if (ats_[i] == kFree || hashes_[i] == h) return i;
    }
  }
  void grow() {
    std::vector<uint64_t> oldHashes = std::move(hashes_);
    std::vector<uint32_t> oldAts = std::move(ats_);
    const size_t n = std::max<size_t>(1024, 2 * oldAts.size());
    hashes_.assign(n, 0);
    ats_.assign(n, kFree);
    for (size_t k = 0; k < oldAts.size(); k++) {
      if (oldAts[k] == kFree) continue;
      const size_t i = find(oldHashes[k]);
      hashes_[i] = oldHashes[k];
      ats_[i] = oldAts[k];
    }
  }
  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> ats_;
  size_t count_ = 0;
};

Error disagree(std::string_view name) {
  return badArchive(std::string(name) + ": the archive's local header and central directory disagree");
}

}  // namespace

Result<Plan> planEntries(const CentralDirectory* cd, zip_t* za, const std::string& root,
                         const std::string& zipPath, Streamed* streamed) {
  const uint64_t count = cd ? cd->entries.size() : uint64_t(zl().get_num_entries(za, 0));
  Plan plan;
  plan.entries.reserve(size_t(count - std::min<uint64_t>(count, streamed ? streamed->size() : 0)));
  StreamedMatch match(streamed);
  LastSpelling spellings{size_t(count)};
  bool refused = false;
  // Two file entries that differ only in letter case are one file on Windows, which the build log says
  // on every system.
  std::string key;
  for (uint64_t i = 0; i < count; i++) {
    const std::string_view name = KILN_TRY_VALUE(nameOf(cd, za, i, zipPath));
    // A name the streaming reader took lands where it found (the same rules, the same root).
    std::string_view rel;
    if (const Streamed::Walk* next = match.peek(name)) {
      rel = next->relIsTail() ? name.substr(name.size() - next->rel().size())
                              : std::string_view(plan.ownRels.emplace_back(next->rel()));
    } else {
      EntryPath where = entryPath(root, name);
      if (where.kind == EntryPath::Kind::skip) continue;
      // Unlike a path outside the folder, before anything is written.
      if (where.kind == EntryPath::Kind::unholdable) {
        if (streamed) removeStreamed(plan, *streamed, root);
        return Error::msg(cannotHoldText(name), ErrorKind::badName);
      }
      if (where.kind == EntryPath::Kind::outside) {
        // Refused where it stands: the entries before it are still unpacked.
        plan.entries.push_back({i, name, "", {}});
        refused = true;
        break;
      }
      // Mostly the name without its top folder: then a view of the name, not a string of its own.
      if (name.size() > where.rel.size() && name.ends_with(where.rel) && name[name.size() - where.rel.size() - 1] == '/') {
        rel = name.substr(name.size() - where.rel.size());
      } else {
        rel = plan.ownRels.emplace_back(std::move(where.rel));
      }
    }
    const EntryFacts f = KILN_TRY_VALUE(factsOf(cd, za, i, name));
    Planned p{i, name, rel, f.kind};
    if (const std::optional<StreamedEntry> e = match.take(name)) {
      if (!f.known || f.size != e->size || f.compressed != e->compressed || f.crc != e->crc ||
          f.method != e->method)
        return disagree(name);
      p.streamed = e->written;
      p.givenMode = uint16_t(e->givenMode);
      p.streamedAsFile = !e->folder;
    }
    if (f.kind.symlink && !p.streamed) continue;
    const bool toExtract = !f.kind.folder && !p.streamed;
    if (toExtract && f.sized) plan.needed = f.size > UINT64_MAX - plan.needed ? UINT64_MAX : plan.needed + f.size;
    plan.extracts = plan.extracts || toExtract;
    if (!f.kind.folder && !f.kind.symlink) {
      key.clear();
      appendFileKey(key, rel, true);
      const size_t before = spellings.exchange(std::hash<std::string_view>{}(key), size_t(i));
      // Two files whose paths fold to one hash may be one file (on Windows they are, and the same path
      // twice folds alike too): the later must win, which only one extracting thread keeps.
      if (before != SIZE_MAX) {
        plan.sameFile = true;
        const std::string_view otherName = KILN_TRY_VALUE(nameOf(cd, za, before, zipPath));
        const std::string otherRel = entryPath(root, otherName).rel;
        if (otherRel != rel && fileKey(otherRel, true) == key) plan.notes.push_back(casePairText(otherName, name));
      }
    }
    // A file written while the archive arrived that needs nothing more is left out: the plan of an
    // archive unpacked while it arrived holds only what is left to do.
    if (!streamedAndDone(p)) plan.entries.push_back(p);
  }
  // A local header that the central directory lacks.
  if (std::optional<std::string> name = match.untaken(); name && !refused) return disagree(*name);
  return plan;
}

Error checkSpace(uint64_t needed, const std::string& root, const std::string& dest) {
  if (std::optional<uint64_t> free = freeBytes(root); free && needed > *free) {
    return Error::msg(strf("Not enough free space in %s: %.1f GB needed, %.1f GB free.", dest.c_str(),
                           double(needed) / 1e9, double(*free) / 1e9),
                      ErrorKind::space);
  }
  return {};
}

}  // namespace kiln::fetch
