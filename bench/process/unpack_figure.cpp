// 1. Unpacking: the program's unzip against Info-ZIP's unzip, libarchive's bsdtar and cp -r of the
// unpacked tree (the floor: the same files made and written, nothing inflated), on the same archive into
// the same fresh folder, with the page cache warm and (when this process may drop it) dropped; and the
// program's unzip with 1 to 4 threads.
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
  const std::string tree = c.work + "/unpacked-tree";
  std::vector<Contender> all = {
      {"kiln (fetch::unzip)", {{KILN_UNZIP_TOOL, c.archive, dest}, {}, "", ""}},
      {"unzip -q (Info-ZIP)", {{"unzip", "-q", c.archive, "-d", dest}, {}, "", ""}},
      {"bsdtar -xf (libarchive)", {{"bsdtar", "-xf", c.archive, "-C", dest}, {}, "", ""}},
      {"cp -r of the unpacked tree", {{"cp", "-r", tree, dest + "/tree"}, {}, "", ""}},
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

  // A first round warms the cache and checks that all unpack the same number of files; the tree that
  // cp copies is the program's own unpacking.
  removeTree(tree);
  Timing made = timed({{KILN_UNZIP_TOOL, c.archive, tree}, {}, "", ""});
  mustSucceed("kiln (fetch::unzip)", made);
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
    int reps = c.reps(3);
    std::vector<std::vector<double>> walls(all.size()), cpus(all.size());
    for (int r = 0; r < reps; r++) {
      for (size_t j = 0; j < all.size(); j++) {
        size_t i = (j + size_t(r)) % all.size();  // the order rotates, so no one always goes first
        Timing t = runOnce(all[i], cold);
        walls[i].push_back(t.seconds);
        cpus[i].push_back(t.cpuSeconds);
      }
    }
    const char* cache = cold ? "page cache dropped" : "warm cache";
    double ours = median(walls[0]);
    const char* goals[] = {"", "≤ 0.4", "< 1 (faster)", "≤ 1.3"};
    const double limits[] = {0, 0.4, 0.999999, 1.3};
    for (size_t i = 1; i < all.size(); i++) {
      double peer = median(walls[i]);
      s.rows.push_back({strf("%s, against %s", cache, all[i].name.c_str()), spread(walls[0]),
                        spread(walls[i]), ours / peer, cold ? "" : goals[i],
                        cold || ours <= limits[i] * peer});
    }
    s.notes.push_back(strf("%s, %d runs: CPU time kiln %s, unzip %s, bsdtar %s, cp %s.", cache, reps,
                           spread(cpus[0]).c_str(), spread(cpus[1]).c_str(), spread(cpus[2]).c_str(),
                           spread(cpus[3]).c_str()));
  }

  // The thread count: the same unpacking with 1 to 4 threads, warm.
  std::string byThreads = "Warm cache, kiln with 1, 2, 3 and 4 threads (3 runs each):";
  for (int n = 1; n <= 4; n++) {
    Contender k{strf("kiln, %d threads", n),
                {{KILN_UNZIP_TOOL, "--threads", std::to_string(n), c.archive, dest}, {}, "", ""}};
    std::vector<double> w;
    for (int r = 0; r < c.reps(3); r++) w.push_back(runOnce(k, false).seconds);
    byThreads += strf(" %d: %s;", n, spread(w).c_str());
  }
  byThreads.back() = '.';
  s.notes.push_back(byThreads + " The program uses min(4, cores, files / 256 + 1) threads.");
  if (!coldAllowed) {
    s.notes.push_back(c.smoke
                          ? "Cold cache not measured in the smoke run."
                          : "Cold cache not measured: this process may not write /proc/sys/vm/drop_caches.");
  } else {
    s.notes.push_back(
        "Page cache dropped: `sync; echo 3 > /proc/sys/vm/drop_caches` before every run; warm: `sync` only. "
        "This machine is a virtual one: dropping its cache does not drop its host's, which still holds the "
        "archive, so the dropped rows are not a cold disk and only guard against regressions.");
  }
  removeTree(dest);
  removeTree(tree);
  return s;
}

}  // namespace kiln::bench
