// 1. Unpacking: the program's unzip against Info-ZIP's unzip and libarchive's bsdtar, on the same archive
// into the same fresh folder, with the page cache warm and (when this process may drop it) cold.
#include <filesystem>

#include <stdexcept>

#include "bench/process/figures.h"
#include "bench/process/process.h"
#include "sys/strings.h"

namespace kiln::bench {
namespace {

int countFiles(const std::string& dir) {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it)();
       it.increment(ec)) {
    if (it->is_regular_file(ec)) n++;
  }
  return n;
}

struct Contender {
  std::string name;
  Command command;
};

}  // namespace

Section unpackFigure(Context& c) {
  Section s{"1. Unpacking a source archive", {}, {}, {}};
  const std::string dest = c.work + "/unpacked";
  std::vector<Contender> all = {
      {"kiln (fetch::unzip)", {{KILN_UNZIP_TOOL, c.archive, dest}, {}, "", ""}},
      {"unzip -q (Info-ZIP)", {{"unzip", "-q", c.archive, "-d", dest}, {}, "", ""}},
      {"bsdtar -xf (libarchive)", {{"bsdtar", "-xf", c.archive, "-C", dest}, {}, "", ""}},
  };
  for (const Contender& k : all) s.commands.push_back(k.command.text());

  // Each run starts from an empty destination with no dirty pages left by the run before.
  auto runOnce = [&](const Contender& k, bool cold) {
    removeTree(dest);
    capture("mkdir -p '" + dest + "'");
    if (cold) {
      dropCaches();
    } else {
      syncDisks();
    }
    Timing t = timed(k.command);
    mustSucceed(k.name, t);
    return t;
  };

  // A first round warms the cache and checks that all three unpack the same number of files.
  for (const Contender& k : all) {
    runOnce(k, false);
    int files = countFiles(dest);
    if (files != c.facts.files) {
      throw std::runtime_error(strf("%s unpacked %d files of %d", k.name.c_str(), files, c.facts.files));
    }
  }

  bool coldAllowed = !c.smoke && dropCaches();
  for (bool cold : {false, true}) {
    if (cold && !coldAllowed) continue;
    int reps = cold ? c.reps(3) : c.reps(5);
    std::vector<std::vector<double>> walls(all.size()), cpus(all.size());
    for (int r = 0; r < reps; r++) {
      for (size_t j = 0; j < all.size(); j++) {
        size_t i = (j + size_t(r)) % all.size();  // the order rotates, so no one always goes first
        Timing t = runOnce(all[i], cold);
        walls[i].push_back(t.seconds);
        cpus[i].push_back(t.cpuSeconds);
      }
    }
    const char* cache = cold ? "cold" : "warm";
    double ours = median(walls[0]);
    for (size_t i = 1; i < all.size(); i++) {
      double peer = median(walls[i]);
      s.rows.push_back({strf("%s cache, against %s", cache, all[i].name.c_str()), seconds(ours),
                        seconds(peer), ours / peer, "< 1 (faster)", ours < peer});
    }
    s.notes.push_back(strf("%s cache, median of %d: CPU time kiln %s, unzip %s, bsdtar %s.", cache, reps,
                           seconds(median(cpus[0])).c_str(), seconds(median(cpus[1])).c_str(),
                           seconds(median(cpus[2])).c_str()));
  }
  if (!coldAllowed) {
    s.notes.push_back(c.smoke
                          ? "Cold cache not measured in the smoke run."
                          : "Cold cache not measured: this process may not write /proc/sys/vm/drop_caches.");
  } else {
    s.notes.push_back("Cold: `sync; echo 3 > /proc/sys/vm/drop_caches` before every run; warm: `sync` only.");
  }
  removeTree(dest);
  return s;
}

}  // namespace kiln::bench
