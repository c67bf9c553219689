// 9. Downloading and unpacking as the archive grows: archives of 1,000 to 300,000 small files, and (with
// KILN_BENCH_BIG=1, some gigabytes under /tmp) 2 GB in one, ten and fifty files, once more with data
// descriptors as zip writes to a pipe (KILN_BENCH_BIG=only: those alone); a real tree when KILN_BENCH_TREE
// names its zip. Each at full
// loopback speed against curl | bsdtar -xf -, and at 100 MB/s against 1.1 x max(download alone, unpack
// alone), on four pinned cores, with rows on two cores and on one. Wall time, CPU time and peak memory,
// min/median/max of interleaved runs; with gnuplot there, a plot of them (scaling.png beside the page).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "bench/process/figures.h"
#include "bench/process/loopback_server.h"
#include "bench/process/process.h"
#include "sys/strings.h"

namespace kiln::bench {
namespace {

struct Shape {
  std::string name;  // in the table
  std::string zip;
  int64_t entries = 0, bytes = 0;  // files, and the archive's bytes
  bool big = false;                // rows on fewer cores too
  int bigFiles = 0;                // made (bigArchive) right before its runs, removed after: gigabytes
  bool descriptors = false;
};

struct Runs {
  std::vector<double> wall, cpu, peakMB;
};

std::string mmm(std::vector<double> v, const char* fmt) {
  if (v.empty()) return "";
  std::sort(v.begin(), v.end());
  return strf(fmt, v.front()) + " / " + strf(fmt, median(v)) + " / " + strf(fmt, v.back());
}

// The peak memory comes from /usr/bin/time around the command: a child started with posix_spawn shares
// this process's memory until exec, and the kernel counts that in the child's own peak.
Command measured(Command c, const std::string& memFile) {
  c.argv.insert(c.argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", memFile});
  return c;
}

void add(Runs& r, const Timing& t, const std::string& memFile) {
  r.wall.push_back(t.seconds);
  r.cpu.push_back(t.cpuSeconds);
  std::ifstream in(memFile);
  long kib = 0;
  in >> kib;
  r.peakMB.push_back(double(kib) / 1024.0);
}

// The cores of this process, the last n of them ("8,9,10,11").
std::string lastCores(int n) {
  std::string online = capture("taskset -pc $$ 2>/dev/null | sed 's/.*: //'");
  std::vector<int> cores;
  for (const std::string& part : split(std::string(trimSpace(online)), ',')) {
    size_t dash = part.find('-');
    int lo = std::atoi(part.c_str()), hi = dash == std::string::npos ? lo : std::atoi(part.c_str() + dash + 1);
    for (int k = lo; k <= hi; k++) cores.push_back(k);
  }
  if (cores.empty()) return "0";
  std::string out;
  for (size_t k = cores.size() - size_t(std::min<size_t>(cores.size(), size_t(n))); k < cores.size(); k++) {
    out += (out.empty() ? "" : ",") + std::to_string(cores[k]);
  }
  return out;
}

// Text files of the generator's kind under dir, `files` of them making about `total` bytes, zipped
// with Info-ZIP (deflated, level 1; with descriptors when asked) into zip; the folder is removed.
void bigArchive(const std::string& dir, const std::string& zip, int files, int64_t total, bool descriptors) {
  capture("rm -rf '" + dir + "' && mkdir -p '" + dir + "/project-main'");
  const int64_t each = total / files;
  // base64 of random bytes deflates to about three quarters, like the packed data of a real tree.
  for (int i = 0; i < files; i++) {
    capture(strf("head -c %lld /dev/urandom | base64 -w 100 > '%s/project-main/part%02d.txt'",
                 (long long)(each * 3 / 4), dir.c_str(), i));
  }
  capture("cd '" + dir + "' && rm -f '" + zip + "' && zip -q -1 -r " + (descriptors ? "-fd " : "") + "'" + zip +
          "' project-main");
  capture("rm -rf '" + dir + "'");
  if (::access(zip.c_str(), R_OK) != 0) throw std::runtime_error("cannot make " + zip + " (is zip there?)");
}

int64_t fileBytes(const std::string& path) {
  std::error_code ec;
  auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : int64_t(n);
}

}  // namespace

Section scalingFigure(Context& c) {
  Section s{"9. Downloading and unpacking as the archive grows", {}, {}, {}};
  const std::string bigRows = std::getenv("KILN_BENCH_BIG") ? std::getenv("KILN_BENCH_BIG") : "";
  const bool big = bigRows == "1" || bigRows == "only";
  const char* tree = std::getenv("KILN_BENCH_TREE");
  const std::string scratch = strf("/tmp/kiln-bench-scaling-%d", int(::getpid()));
  capture("rm -rf '" + scratch + "' && mkdir -p '" + scratch + "/tmp'");
  const std::string dest = scratch + "/out", tmp = scratch + "/tmp";
  // KILN_BENCH_REPS=N: fewer (or more) runs than five, for the gigabyte rows when time is short.
  const int reps = c.reps(std::getenv("KILN_BENCH_REPS") ? std::max(1, std::atoi(std::getenv("KILN_BENCH_REPS"))) : 5);
  const std::string four = lastCores(4), two = lastCores(2), one = lastCores(1);

  std::vector<Shape> shapes;
  std::vector<int> small = c.smoke ? std::vector<int>{1000} : std::vector<int>{1000, 10000, 100000, 300000};
  if (bigRows == "only") small.clear();
  for (int n : small) {
    Shape sh{strf("%d small files", n), strf("%s/small-%d.zip", scratch.c_str(), n), n, 0, n == 100000};
    capture(strf("%s '%s' %d", KILN_ARCHIVE_TOOL, sh.zip.c_str(), n));
    sh.bytes = fileBytes(sh.zip);
    shapes.push_back(sh);
  }
  if (big && !c.smoke) {
    struct B {
      int files;
      bool descriptors;
    };
    for (B b : {B{1, false}, B{10, false}, B{50, false}, B{1, true}}) {
      Shape sh{strf("%d file%s of %s, 2 GB in all%s", b.files, b.files == 1 ? "" : "s",
                    b.files == 1 ? "2 GB" : b.files == 10 ? "200 MB" : "40 MB",
                    b.descriptors ? ", sizes after the data (zip -fd)" : ""),
               strf("%s/big-%d%s.zip", scratch.c_str(), b.files, b.descriptors ? "-fd" : ""), b.files, 0,
               b.files == 1 && !b.descriptors, b.files, b.descriptors};
      shapes.push_back(sh);
    }
  }
  if (tree && *tree) {
    Shape sh{"a real tree (" + std::filesystem::path(tree).filename().string() + ")", tree, 0, fileBytes(tree),
             false};
    sh.entries = std::atoll(capture("zipinfo -1 '" + std::string(tree) + "' | grep -vc '/$'").c_str());
    shapes.push_back(sh);
  }

  std::ofstream plot(c.work + "/scaling.dat");
  plot << "# entries bytes kiln_full_s bsdtar_full_s kiln_peak_MB bsdtar_peak_MB kiln_paced_s floor_s\n";
  for (Shape& sh : shapes) {
    if (sh.bigFiles > 0) {
      bigArchive(scratch + "/gen", sh.zip, sh.bigFiles, 2'000'000'000, sh.descriptors);
      sh.bytes = fileBytes(sh.zip);
    }
    const std::string ref = std::filesystem::path(sh.zip).stem().string();
    const std::string full = "/quillon/scaling/archive/" + ref + ".zip", paced = "/quillon/scaling/archive/" + ref + "-100.zip";
    c.server->serve(full, sh.zip);
    c.server->serve(paced, sh.zip, 100'000'000);
    auto kiln = [&](const std::string& cores, const std::string& r) {
      return Command{{"taskset", "-c", cores, KILN_FETCH_TOOL, "quillon/scaling", r, dest},
                     {"KILN_WEB_BASE=" + c.server->base() + "/", "TMPDIR=" + tmp}, "", ""};
    };
    auto bsdtar = [&](const std::string& cores, const std::string& path) {
      return Command{{"taskset", "-c", cores, "sh", "-c", "mkdir -p \"$2\" && curl -sS \"$1\" | bsdtar -xf - -C \"$2\"",
                      "sh", c.server->base() + path, dest}, {}, "", ""};
    };
    struct Contender {
      std::string name;
      Command command;
      Runs runs;
    };
    std::vector<Contender> all = {
        {"kiln, full speed", kiln(four, ref), {}},
        {"curl | bsdtar, full speed", bsdtar(four, full), {}},
        {"kiln, 100 MB/s", kiln(four, ref + "-100"), {}},
        {"download alone, 100 MB/s", {{"taskset", "-c", four, "curl", "-sS", "-o", "/dev/null", c.server->base() + paced}, {}, "", ""}, {}},
        {"unpack alone", {{"taskset", "-c", four, KILN_UNZIP_TOOL, sh.zip, dest}, {}, "", ""}, {}},
    };
    if (sh.big) {
      all.push_back({"kiln, full speed, 2 cores", kiln(two, ref), {}});
      all.push_back({"curl | bsdtar, full speed, 2 cores", bsdtar(two, full), {}});
      all.push_back({"kiln, full speed, 1 core", kiln(one, ref), {}});
      all.push_back({"curl | bsdtar, full speed, 1 core", bsdtar(one, full), {}});
    }
    if (s.commands.empty()) {
      for (const Contender& k : all) s.commands.push_back(k.command.text());
    }
    for (int r = 0; r < reps; r++) {
      for (size_t j = 0; j < all.size(); j++) {
        Contender& k = all[(j + size_t(r)) % all.size()];  // the order rotates
        removeTree(dest);
        syncDisks();
        const std::string memFile = scratch + "/peak";
        Timing t = timed(measured(k.command, memFile));
        mustSucceed(k.name + " (" + sh.name + ")", t);
        add(k.runs, t, memFile);
      }
    }
    removeTree(dest);
    const size_t rowsBefore = s.rows.size();
    auto cell = [&](const Runs& r) {
      return mmm(r.wall, "%.2f") + " s; CPU " + mmm(r.cpu, "%.2f") + " s; " + mmm(r.peakMB, "%.1f") + " MB";
    };
    const double ours = median(all[0].runs.wall), peer = median(all[1].runs.wall);
    s.rows.push_back({sh.name + ", full speed, 4 cores: against curl | bsdtar -xf -", cell(all[0].runs),
                      cell(all[1].runs), ours / peer, "≤ 1 (no slower)", ours <= peer});
    const double paced100 = median(all[2].runs.wall);
    const double floor = std::max(median(all[3].runs.wall), median(all[4].runs.wall));
    s.rows.push_back({sh.name + ", 100 MB/s, 4 cores: against max(download alone, unpack alone)",
                      cell(all[2].runs), seconds(floor), paced100 / floor, "≤ 1.1", paced100 <= 1.1 * floor});
    s.notes.push_back(strf("%s: %.1f MB; download alone at 100 MB/s %s s, unpack alone %s.", sh.name.c_str(),
                           double(sh.bytes) / 1e6, mmm(all[3].runs.wall, "%.2f").c_str(),
                           cell(all[4].runs).c_str()));
    if (sh.big) {
      for (size_t k : {size_t(5), size_t(7)}) {
        const double o = median(all[k].runs.wall), p = median(all[k + 1].runs.wall);
        s.rows.push_back({sh.name + ", full speed, " + (k == 5 ? "2 cores" : "1 core") +
                              ": against curl | bsdtar -xf -",
                          cell(all[k].runs), cell(all[k + 1].runs), o / p, "", true});
      }
    }
    // Each archive's rows as soon as they are measured: a long run that is stopped keeps them in its log.
    for (size_t k = rowsBefore; k < s.rows.size(); k++) {
      std::cerr << "  " << s.rows[k].measure << ": " << s.rows[k].ours << " | " << s.rows[k].peer << " | "
                << ratioText(s.rows[k].ratio) << "\n";
    }
    std::cerr << "  " << s.notes.back() << "\n";
    plot << sh.entries << " " << sh.bytes << " " << ours << " " << peer << " " << median(all[0].runs.peakMB) << " "
         << median(all[1].runs.peakMB) << " " << paced100 << " " << floor << "\n";
    if (sh.zip.rfind(scratch, 0) == 0) std::filesystem::remove(sh.zip);
  }
  plot.close();
  s.notes.push_back(strf(
      "Cells: wall min / median / max; CPU time (user + system, the children counted) min / median / max; peak "
      "resident memory (the largest process) min / median / max, of %d runs each, the order rotating. Four "
      "cores: taskset -c %s; two: %s; one: %s (kiln then uses one thread). The archives are made under /tmp "
      "and removed; the 2 GB rows run with KILN_BENCH_BIG=1, a real tree with KILN_BENCH_TREE=ZIP.",
      reps, four.c_str(), two.c_str(), one.c_str()));
  // A plot of time and memory against entries and bytes, when gnuplot is there.
  if (!capture("command -v gnuplot").empty() && !c.smoke) {
    const std::string png = c.plotDir.empty() ? c.work + "/scaling.png" : c.plotDir + "/scaling.png";
    std::ofstream gp(c.work + "/scaling.gp");
    gp << "set terminal pngcairo size 1000,420 font ',10'\nset output '" << png << "'\nset multiplot layout 1,2\n"
       << "set logscale x\nset key top left\nset xlabel 'archive (MB)'\nset ylabel 'seconds'\n"
       << "plot '" << c.work << "/scaling.dat' u ($2/1e6):3 w lp t 'kiln, full speed', '' u ($2/1e6):4 w lp t "
       << "'curl | bsdtar', '' u ($2/1e6):7 w lp t 'kiln, 100 MB/s', '' u ($2/1e6):8 w lp t 'max(download, unpack), 100 MB/s'\n"
       << "set xlabel 'entries'\nset ylabel 'peak MB'\n"
       << "plot '" << c.work << "/scaling.dat' u 1:5 w lp t 'kiln', '' u 1:6 w lp t 'curl | bsdtar'\n"
       << "unset multiplot\n";
    gp.close();
    capture("gnuplot '" + c.work + "/scaling.gp' 2>&1");
    s.notes.push_back("The plot: scaling.png beside this page (time against the archive's size, peak memory "
                      "against its entries).");
  }
  capture("rm -rf '" + scratch + "'");
  return s;
}

}  // namespace kiln::bench
