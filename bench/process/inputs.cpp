/*
 * Generates benchmark inputs from seeded pseudo-random draws: a zip of a made-up source tree and a
 * text full of terminal escape sequences. Both generators own a Random with a constant seed and
 * pass it by reference to the helpers, so each draw moves the sequence on for whatever comes next.
 * Adding, removing or reordering a draw therefore changes the output after it. The report keeps
 * full-size inputs between runs under a name with a recipe number, which has to be raised when the
 * bytes change.
 */
#include "bench/process/inputs.h"

#include <sys/stat.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

#include "sys/strings.h"

namespace kiln::bench {
namespace {

// splitmix64: fast, and the same sequence on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0, because of the division.
  size_t below(size_t n) { return size_t(next() % n); }
  // Log-uniform between lo and hi: many small, few large, as in a real tree.
  size_t spread(size_t lo, size_t hi) {
    // The top 53 bits fill a double's precision and give u in [0, 1), so lo must be above 0 and hi
    // is the open end. For 200 to 60000, u = 0.5 gives 200 * sqrt(300), about 3464: half of the
    // sizes fall below that.
    double u = double(next() >> 11) / double(1ull << 53);
    return size_t(double(lo) * std::pow(double(hi) / double(lo), u));
  }

 private:
  uint64_t s_;
};

const char* const words[] = {
    "buffer", "count",  "index",  "render", "texture", "vertex", "shader", "frame",  "audio",  "input",
    "player", "entity", "world",  "state",  "update",  "value",  "result", "offset", "length", "handle",
    "table",  "cache",  "stream", "packet", "memory",  "source", "target", "flags",  "mode",   "level",
};
constexpr size_t wordCount = sizeof words / sizeof words[0];

std::string identifier(Random& r) {
  std::string id = words[r.below(wordCount)];
  id += '_';
  id += words[r.below(wordCount)];
  return id;
}

// Code-like text: functions, statements, comments; compresses about as well as real sources do.
std::string sourceText(Random& r, size_t size) {
  // Whole functions are added until the size is reached, then resize cuts the surplus, so the text
  // has exactly the size asked for and may stop in the middle of a line.
  std::string out;
  out.reserve(size + 200);
  out += "// Generated for the unpacking benchmark.\n#include \"" + identifier(r) + ".h\"\n\n";
  while (out.size() < size) {
    out +=
        "static int " + identifier(r) + "(int " + identifier(r) + ", const char* " + identifier(r) + ") {\n";
    for (size_t n = 2 + r.below(10); n > 0; n--) {
      switch (r.below(4)) {
        case 0:
          out += "  int " + identifier(r) + " = " + std::to_string(r.below(100000)) + ";\n";
          break;
        case 1:
          out += "  if (" + identifier(r) + " > " + std::to_string(r.below(512)) + ") return -1;\n";
          break;
        case 2:
          out += "  // " + identifier(r) + " keeps the " + words[r.below(wordCount)] + " of the last " +
                 words[r.below(wordCount)] + ".\n";
          break;
        default:
          out += "  " + identifier(r) + "[" + std::to_string(r.below(64)) + "] += " + identifier(r) + ";\n";
      }
    }
    out += "  return 0;\n}\n\n";
  }
  out.resize(size);
  return out;
}

std::string randomBytes(Random& r, size_t size) {
  std::string out(size, '\0');
  size_t i = 0;
  // One draw fills eight bytes, and the tail takes one draw per byte: 20 bytes cost two draws and
  // then four.
  for (; i + 8 <= size; i += 8) {
    uint64_t v = r.next();
    std::memcpy(&out[i], &v, 8);
  }
  for (; i < size; i++) out[i] = char(r.next());
  return out;
}

}  // namespace

ArchiveFacts makeSourceArchive(const std::string& path, const ArchiveShape& shape) {
  ArchiveFacts facts;
  Random r(20240601);
  // A deque leaves its elements in place when it grows at the end. A vector would move them, and
  // the pointers already handed to libzip would dangle.
  std::deque<std::string> contents;  // libzip reads the buffers when the archive is closed

  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("cannot create " + path);
  // Turns libzip's negative results into exceptions and passes other values through, so that an
  // entry's index can be used directly.
  auto check = [&](zip_int64_t rc, const std::string& what) {
    if (rc < 0) throw std::runtime_error(what + ": " + zip_strerror(za));
    return rc;
  };
  auto addFolder = [&](const std::string& name) {
    zip_int64_t i = check(zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8), name);
    // The Unix mode belongs in the upper 16 bits of the attributes: a folder with 0755 is 040755
    // octal, 0x41ED, stored as 0x41ED0000.
    check(zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, (S_IFDIR | 0755u) << 16), name);
    facts.folders++;
  };
  auto addFile = [&](const std::string& name, std::string data, unsigned mode) {
    facts.unpackedBytes += int64_t(data.size());
    contents.push_back(std::move(data));
    const std::string& kept = contents.back();
    // The last argument, 0, tells libzip not to free the buffer; it stays owned by contents.
    zip_source_t* src = zip_source_buffer(za, kept.data(), kept.size(), 0);
    if (!src) throw std::runtime_error("zip_source_buffer: " + std::string(zip_strerror(za)));
    zip_int64_t i = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    // libzip takes over the source only when the add succeeds, so after a failure it is still ours
    // to free.
    if (i < 0) zip_source_free(src);
    check(i, name);
    check(zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, (S_IFREG | mode) << 16), name);
    facts.files++;
  };

  addFolder("project-main/");
  const char* const areas[] = {"src", "engine", "tools", "assets", "tests", "third_party"};
  const int total = shape.textFiles + shape.binaryFiles + shape.largeFiles;
  std::string folder;
  for (int i = 0; i < total; i++) {
    // With the default shape there are 20000 files at 30 per folder, which makes 667 numbered
    // folders, the last one partly filled. filesPerFolder must not be 0.
    if (i % shape.filesPerFolder == 0) {
      // A new folder, one to four levels under an area; its parents get entries as a code host gives them.
      int n = i / shape.filesPerFolder;
      std::string parent = strf("project-main/%s/", areas[n % 6]);
      // Folder numbers 0 to 5 meet the six areas for the first time and add their entries. Later
      // numbers come round again, as 7 does to "engine", and must not add the same entry twice.
      if (n < 6) addFolder(parent);
      folder = parent + strf("mod%d/", n);
      addFolder(folder);
      for (int depth = int(r.below(4)); depth > 0; depth--) {
        folder += identifier(r) + "/";
        addFolder(folder);
      }
    }
    if (i < shape.textFiles) {
      unsigned mode = i % 10 == 0 ? 0755 : 0644;
      addFile(folder + strf("%s_%d.c", identifier(r).c_str(), i), sourceText(r, r.spread(size_t(shape.textMin), size_t(shape.textMax))), mode);
    } else if (i < shape.textFiles + shape.binaryFiles) {
      addFile(folder + strf("blob_%d.bin", i), randomBytes(r, r.spread(20000, 1200000)), 0644);
    } else {
      addFile(folder + strf("pack_%d.dat", i), randomBytes(r, r.spread(4 << 20, 8 << 20)), 0644);
    }
  }
  // Closing is what compresses and writes the entries. When it fails the handle stays open, and
  // the message has to be copied before zip_discard frees it.
  if (zip_close(za) < 0) {
    std::string why = zip_strerror(za);
    zip_discard(za);
    throw std::runtime_error("writing " + path + ": " + why);
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) facts.archiveBytes = st.st_size;
  return facts;
}

int64_t makeSetupOutput(const std::string& path, int64_t bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  Random r(7);
  std::string out = "\x1b[?25l\x1b[2J\x1b[H\x1b]0;Setup\x07";
  int64_t written = 0;
  int row = 1;
  auto flush = [&] {
    std::fwrite(out.data(), 1, out.size(), f);
    written += int64_t(out.size());
    out.clear();
  };
  // The size is checked between whole modules, so the result reaches the requested size and
  // usually runs a little over. The report relies on this when it takes a shorter file for an
  // unfinished one.
  for (int i = 0; written + int64_t(out.size()) < bytes; i++) {
    int step = i % 40 + 1;
    if (i % 50 == 0) out += strf("\x1b]0;Setup - step %d of 40\x07", step);
    out += strf("\x1b[%d;1H\x1b[1;32m[%d/40]\x1b[0m Building %s (module %d of the project)\x1b[K\r\n", row,
                step, identifier(r).c_str(), i);
    row = row % 50 + 1;
    for (int n = 1 + int(r.below(6)); n > 0; n--) {
      out += strf("  \x1b[36mcc\x1b[0m src/%s/%s.c\x1b[%dC-O2 -Wall\r\n", words[r.below(wordCount)],
                  identifier(r).c_str(), 2 + int(r.below(20)));
    }
    for (int pct = 0; pct <= 100; pct += 10) {
      // The bar is always 20 columns wide: 30 % prints 6 marks and 14 blanks. The colour number
      // runs from 16 to 116 with the percentage.
      out += strf("\r\x1b[2K  linking %s \x1b[38;5;%dm%3d%%\x1b[m |%.*s%*s|", identifier(r).c_str(), 16 + pct,
                  pct, pct / 5, "####################", 20 - pct / 5, "");
    }
    out += "\r\n";
    if (r.below(4) == 0) {
      out +=
          strf("\x1b[33mwarning:\x1b[0m unused variable '%s' [-Wunused-variable]\r\n", identifier(r).c_str());
    }
    // Writing in pieces of about 64 KiB keeps memory small however large the output is.
    if (out.size() > (1 << 16)) flush();
  }
  flush();
  std::fclose(f);
  return written;
}

}  // namespace kiln::bench
