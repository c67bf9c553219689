// Reading manifests and catalogs, and the small rules on a manifest's fields.
#include "manifest/manifest.h"

#include <algorithm>
#include <cstdio>

#include "manifest/json_reader.h"
#include "manifest/state.h"

namespace kiln::manifest {

// The quoted names are the JSON keys, and errors show them too: a bad value in here is reported as
// "game: files: type must be array, but is string".
Error readJson(const JsonValue& v, GameInfo& g) {
  return readFields(v, {field("name", g.Name), field("files", g.Files), field("steam", g.Steam),
                        field("registry", g.Registry)});
}

Error readJson(const JsonValue& v, Source& s) {
  return readFields(v, {field("repo", s.Repo), field("ref", s.Ref), field("dir", s.Dir)});
}

Error readJson(const JsonValue& v, Choice& c) {
  return readFields(v, {field("id", c.ID), field("label", c.Label), field("note", c.Note)});
}

Error readJson(const JsonValue& v, Entry& e) {
  return readFields(v, {field("repo", e.Repo), field("title", e.Title), field("platform", e.Platform)});
}

Error readJson(const JsonValue& v, Manifest& m) {
  return readFields(
      v, {field("title", m.Title), field("repo", m.Repo), field("accent", m.Accent), field("note", m.Note),
          field("game", m.Game), field("sources", m.Sources), field("setup", m.Setup), field("play", m.Play),
          field("choices", m.Choices), field("space", m.Space)});
}

// Counts in decimal megabytes, so a manifest one byte over its limit of 4 << 20 (4,194,304) bytes
// is reported as 4.2 MB.
Error tooLarge(const std::string& what, size_t bytes) {
  char n[32];
  std::snprintf(n, sizeof n, "%.1f", double(bytes) / 1e6);
  return Error::msg(what + " is too large (" + n + " MB).", ErrorKind::tooLarge);
}

namespace {

// The note's first lines, no more than its first bytes, never cut inside a UTF-8 character.
void shorten(std::string& note) {
  // end is one past the last byte kept. Each pass moves it behind one more newline, or to the end
  // of the note when no newline is left, which also ends the loop.
  size_t end = 0;
  for (size_t line = 0; line < maxNoteLines && end < note.size(); line++) {
    size_t nl = note.find('\n', end);
    end = nl == std::string::npos ? note.size() : nl + 1;
  }
  if (end > maxNoteBytes) {
    // The note is longer than the limit here, so note[end] exists. The loop backs up while that
    // byte is a UTF-8 continuation byte (10xxxxxx): if a two-byte character fills bytes 1999 and
    // 2000, end becomes 1999 and the character is dropped whole.
    end = maxNoteBytes;
    while (end > 0 && (static_cast<unsigned char>(note[end]) & 0xC0) == 0x80) end--;
  }
  if (end < note.size()) note.resize(end);
  while (!note.empty() && note.back() == '\n') note.pop_back();
}

}  // namespace

Result<Manifest> loadManifest(std::string_view bytes) {
  if (bytes.size() > maxManifestBytes) return tooLarge("The manifest", bytes.size());
  auto v = KILN_TRY_VALUE(parseJson(bytes));
  Manifest m;
  KILN_TRY(readJson(v, m));
  // note refers into the map, so the cut changes m itself.
  for (auto& [os, note] : m.Note) shorten(note);
  return m;
}

Result<std::vector<Entry>> loadCatalog(std::string_view bytes) {
  if (bytes.size() > maxCatalogBytes) return tooLarge("The catalog", bytes.size());
  auto v = KILN_TRY_VALUE(parseJson(bytes));
  std::vector<Entry> entries;
  // One bad entry fails the whole catalog; the entries before it are not returned.
  KILN_TRY(readJson(v, entries));
  return entries;
}

std::string Manifest::name() const {
  return repoName(Repo);
}

// Walks Choices rather than ids, so an id that no choice has is dropped and a repeat in ids adds
// nothing. With choices a, b, c, the ids b, x, a give a, b.
std::vector<std::string> Manifest::picked(const std::vector<std::string>& ids) const {
  std::vector<std::string> out;
  for (const Choice& c : Choices) {
    if (std::find(ids.begin(), ids.end(), c.ID) != ids.end()) out.push_back(c.ID);
  }
  return out;
}

std::string Manifest::noSetupOn(const std::string& os) const {
  // A present but empty key hides "default" in perOS, so a system listed with an empty setup goes
  // on to the sentence below.
  if (!perOS(Setup, os).empty()) return "";
  // The systems that have a setup, by the names people know them by; a key of no known system as written.
  std::string names;
  // The map runs in key order, so darwin comes before linux and windows whatever the order in the
  // manifest.
  for (const auto& [key, args] : Setup) {
    if (args.empty() || key == "default") continue;
    std::string name = key == "windows" ? "Windows" : key == "linux" ? "Linux" : key == "darwin" ? "macOS" : key;
    names += (names.empty() ? "" : " and ") + name;
  }
  return names.empty() ? "" : "This game builds on " + names + " only.";
}

std::string Manifest::noSetupHere() const {
  return noSetupOn(osKey);
}

}  // namespace kiln::manifest
