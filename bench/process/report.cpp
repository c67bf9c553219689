// kiln_bench_report: builds the inputs, runs every whole-process comparison and writes the report.
//
//   kiln_bench_report [--smoke] [--only NAME,...] [--work DIR] [--out FILE]
//
// NAME is one of unpack, download, setup, frame, idle, startup, tour, build. --smoke makes tiny inputs and
// one short run of each, to find breakage in seconds; its figures mean nothing. A program under test that
// fails ends the report with exit code 1; a goal that is missed does not.
#include <malloc.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "bench/process/figures.h"
#include "bench/process/loopback_server.h"
#include "bench/process/process.h"
#include "bench/process/xserver.h"
#include "sys/strings.h"

using namespace kiln;
using namespace kiln::bench;

namespace {

// What the command line asked for. An empty only set means every figure, and an empty out sends
// the page to standard output.
struct Options {
  bool smoke = false;
  std::string work, out;
  std::set<std::string> only;
};

// Gives the trimmed text after the first colon of the first line that starts with key.
// /proc/cpuinfo repeats "model name" for each processor, and the first one is enough here.
std::string firstLineOf(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (startsWith(line, key)) return std::string(trimSpace(line.substr(line.find(':') + 1)));
  }
  return "";
}

// The load averages over 1, 5 and 15 minutes (/proc/loadavg).
std::string loadNow() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + ", " + b + ", " + c;
}

std::string machineText(const std::string& loadBefore, const std::string& loadAfter) {
  std::ostringstream m;
  utsname u{};
  ::uname(&u);
  long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  std::string model = firstLineOf("/proc/cpuinfo", "model name");
  std::string mem = firstLineOf("/proc/meminfo", "MemTotal");
  m << "- Processor: " << (model.empty() ? "unknown" : model) << " (/proc/cpuinfo), " << cores
    << " cores online\n";
  m << "- Memory: " << mem << "\n";
  m << "- System: " << u.sysname << " " << u.release << " " << u.machine << "\n";
  // capture gives "" when git fails, for example outside a repository, and the line is then left
  // out of the page.
  std::string commit =
      std::string(trimSpace(capture("git -C '" KILN_SOURCE_DIR "' rev-parse --short HEAD 2>/dev/null")));
  if (!commit.empty()) m << "- Source: commit " << commit << "\n";
  std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M %Z", std::localtime(&now));
  m << "- Measured: " << date << "\n";
  m << "- Load (the machine is shared; 1, 5 and 15 minute load averages of " << cores
    << " cores): " << loadBefore << " before the figures, " << loadAfter << " after them\n";
  return m.str();
}

// Makes the inputs, reusing those of an earlier full run (they are the same bytes every time).
void prepareInputs(Context& c) {
  std::string dir = c.work + "/inputs";
  capture("mkdir -p '" + dir + "'");
  ArchiveShape shape;
  int64_t outputBytes = 100'000'000;
  if (c.smoke) {
    // Sets the four counts and leaves the text sizes at their defaults: 200 files, 20 to a folder,
    // make 10 numbered folders.
    shape = {180, 18, 2, 20};
    outputBytes = 2'000'000;
  }
  // The name tells the recipe (inputs.cpp's version) and the shape, so that a changed one makes new inputs.
  const int recipe = 2;
  // A full run's tag is r2-full-19546-450-4-30-100000000. textMin and textMax are not part of it,
  // so a change to them needs a new recipe number, as does a change to the generators.
  std::string tag = strf("r%d-%s-%d-%d-%d-%d-%lld", recipe, c.smoke ? "smoke" : "full", shape.textFiles,
                         shape.binaryFiles, shape.largeFiles, shape.filesPerFolder, (long long)outputBytes);
  // Inputs of other recipes are a few hundred megabytes of nothing.
  std::error_code ec;
  // Keeps only files whose names contain this tag. Smoke and full tags differ, so a smoke run in
  // the same work folder deletes the full inputs, and the next full run has to make them again.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().filename().string().find(tag) == std::string::npos) std::filesystem::remove(e.path(), ec);
  }
  c.archive = dir + "/source-" + tag + ".zip";
  c.setupOutput = dir + "/setup-output-" + tag + ".txt";
  std::string factsFile = c.archive + ".facts";
  std::ifstream known(factsFile);
  // The facts are written after the archive is complete, so an interrupted run leaves no facts
  // file and the archive is made again. The four numbers are read in the order in which they are
  // written below. A smoke run makes its archive every time.
  if (!c.smoke &&
      known >> c.facts.archiveBytes >> c.facts.unpackedBytes >> c.facts.files >> c.facts.folders &&
      access(c.archive.c_str(), R_OK) == 0) {
    std::cerr << "reusing " << c.archive << "\n";
  } else {
    std::cerr << "making " << c.archive << "\n";
    c.facts = makeSourceArchive(c.archive, shape);
    ::malloc_trim(0);  // the archive's contents were held in memory while it was written
    std::ofstream(factsFile) << c.facts.archiveBytes << " " << c.facts.unpackedBytes << " " << c.facts.files
                             << " " << c.facts.folders << "\n";
  }
  // Opening at the end makes tellg give the file's size. The generator stops only after reaching
  // outputBytes, so a shorter file is an unfinished one and is replaced.
  std::ifstream output(c.setupOutput, std::ios::ate | std::ios::binary);
  if (!c.smoke && output && output.tellg() >= outputBytes) {
    c.setupBytes = output.tellg();
  } else {
    std::cerr << "making " << c.setupOutput << "\n";
    c.setupBytes = makeSetupOutput(c.setupOutput, outputBytes);
  }
}

// An unescaped bar would start a new column in the Markdown table.
std::string tableCell(std::string s) {
  return replaceAll(s, "|", "\\|");
}

// A text for the page: paths from the repository root, the loopback server's port (new every run) as PORT.
std::string forPage(std::string s, const std::string& serverBase) {
  s = replaceAll(s, KILN_SOURCE_DIR "/", "");
  // Before the server exists there is no address to look for, so an empty base leaves the text as
  // it is.
  return serverBase.empty() ? s : replaceAll(s, serverBase, "http://127.0.0.1:PORT");
}

}  // namespace

// Reads the options, prepares the inputs, runs the wanted figures one after another and then
// writes the whole page at once. Progress and errors go to standard error, which keeps standard
// output for the page. The exit code is 2 for a wrong command line, 1 when something broke and 0
// otherwise.
int main(int argc, char** argv) {
  Options o;
  o.work = KILN_SOURCE_DIR "/build-bench/bench-work";
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--smoke") {
      o.smoke = true;
    } else if (a == "--only" && i + 1 < argc) {
      for (const std::string& n : split(argv[++i], ',')) o.only.insert(n);
    } else if (a == "--work" && i + 1 < argc) {
      o.work = argv[++i];
    } else if (a == "--out" && i + 1 < argc) {
      o.out = argv[++i];
    } else {
      std::cerr << "usage: " << argv[0] << " [--smoke] [--only NAME,...] [--work DIR] [--out FILE]\n";
      return 2;
    }
  }
  capture("mkdir -p '" + o.work + "'");
  char resolved[4096];
  // realpath needs an existing folder, which is why mkdir comes first. The absolute path stays
  // right for commands that run in another folder; if it cannot be resolved, the path is kept as
  // given.
  if (::realpath(o.work.c_str(), resolved)) o.work = resolved;

  Context c;
  c.smoke = o.smoke;
  c.work = o.work;
  if (!o.out.empty()) c.plotDir = std::filesystem::path(o.out).parent_path().string();
  auto wanted = [&](const std::string& n) { return o.only.empty() || o.only.count(n); };

  // One figure: the name that --only matches, the function that measures it, and whether it needs
  // a display.
  struct Step {
    std::string name;
    std::function<Section(Context&)> run;
    bool needsX;
  };
  // The order here is the order of running and also of the sections on the page. Figures run one
  // at a time, so they do not compete with each other for the processor.
  std::vector<Step> steps = {
      {"unpack", unpackFigure, false},     {"download", downloadFigure, false},
      {"setup", setupOutputFigure, false}, {"frame", frameFigure, false},
      {"idle", idleFigure, true},          {"startup", startupFigure, true},
      {"tour", tourFigure, false},         {"build", workLoadFigure, true},
      {"scaling", scalingFigure, false},
  };

  std::vector<Section> sections;
  std::string serverBase;
  const std::string loadBefore = loadNow();
  bool broken = false;
  try {
    prepareInputs(c);
    // The server lives only inside this block, and its destructor waits for open connections. The
    // page is written after that, which is why the address is copied into serverBase.
    LoopbackServer server;
    c.server = &server;
    serverBase = server.base();
    std::unique_ptr<XServer> x;
    for (const Step& s : steps) {
      if (!wanted(s.name)) continue;
      // The X server is started for the first figure that needs it and then shared by the later
      // ones, so a run such as --only unpack works without one.
      if (s.needsX && !x) {
        x = std::make_unique<XServer>(c.work + "/xvfb.log");
        c.display = x->display();
        c.xserverPid = x->pid();
      }
      std::cerr << "figure: " << s.name << "\n";
      auto t0 = monotonicNs();
      // A figure that throws becomes a section that says so, and the remaining figures still run.
      // Failures outside this block, in the inputs, the loopback server or the X server, reach the
      // outer handler, which ends the run without a page.
      try {
        sections.push_back(s.run(c));
      } catch (const std::exception& e) {
        std::cerr << "BROKEN: " << s.name << ": " << e.what() << "\n";
        sections.push_back({s.name + ": broken", {}, {}, {e.what()}});
        broken = true;
      }
      std::cerr << "  " << seconds(double(monotonicNs() - t0) / 1e9) << "\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "BROKEN: " << e.what() << "\n";
    return 1;
  }

  // Read before the page is put together, so that it describes the machine as the figures left it.
  const std::string loadAfter = loadNow();
  std::ostringstream md;
  md << "# Performance\n\n";
  md << "Every figure races the installer's own code against a peer in the same run and gives the ratio, "
        "because the machines are shared and noisy; nothing here is a timed test. `make bench` builds a "
        "release build in build-bench/, makes the inputs there and writes this page.\n\n";
  if (o.smoke) md << "**Smoke run: tiny inputs and single runs; these figures mean nothing.**\n\n";
  md << "## Machine\n\n" << machineText(loadBefore, loadAfter) << "\n";
  md << "## Inputs\n\n";
  md << strf(
      "- Source archive: %.1f MB, %d files in %d folders, %.1f MB unpacked (source-like text, "
      "incompressible blobs, a few large packs), generated from a fixed seed.\n",
      double(c.facts.archiveBytes) / 1e6, c.facts.files, c.facts.folders,
      double(c.facts.unpackedBytes) / 1e6);
  md << strf(
      "- Setup output: %.1f MB of step lines, colour codes, row-start cursor moves, cursor-forward "
      "moves, CR-redrawn progress counters with erase-line, and title changes.\n\n",
      double(c.setupBytes) / 1e6);
  md << "## Summary\n\n| Figure | Measure | kiln | Peer | Ratio | Goal | Met "
        "|\n|---|---|---|---|---|---|---|\n";
  // The summary gathers the rows of all sections into one table. A row marked share shows its
  // ratio as a percentage, 0.005 being half a percent of a core, and a row without a goal leaves
  // the last column blank instead of claiming a pass.
  for (const Section& s : sections) {
    for (const Row& r : s.rows) {
      md << "| " << tableCell(s.title) << " | " << tableCell(r.measure) << " | " << r.ours << " | " << r.peer
         << " | " << (r.share ? percent(r.ratio) : ratioText(r.ratio)) << " | " << tableCell(r.goal) << " | "
         << (r.goal.empty() ? ""
             : r.met        ? "yes"
                            : "**no**")
         << " |\n";
    }
  }
  md << "\n";
  // The details follow in the same order as the summary. Commands and notes go through forPage, so
  // that the page does not change with the checkout's location or the port of the run.
  for (const Section& s : sections) {
    md << "## " << s.title << "\n\n";
    if (!s.commands.empty()) {
      md << "Commands (from the repository root; the report runs them with `kiln_bench_report --only "
            "NAME`):\n\n```\n";
      for (const std::string& cmd : s.commands) md << forPage(cmd, serverBase) << "\n";
      md << "```\n\n";
    }
    for (const std::string& n : s.notes) md << "- " << forPage(n, serverBase) << "\n";
    md << "\n";
  }
  std::ifstream findings(KILN_SOURCE_DIR "/bench/process/findings.md");
  // A smoke run has no meaningful figures, so the findings are left out of its page; they are also
  // skipped when the file cannot be opened.
  if (findings && !o.smoke) md << findings.rdbuf();
  md << "\n## Reproducing\n\n```\nmake bench                      # every figure, about fifteen minutes\n"
        "build-bench/bench/kiln_bench_report --only unpack,download --out part.md   # some of them\n"
        "make bench-smoke                # tiny inputs, for breakage only\n```\n";

  // The page is complete in memory before the output file is opened, so a run that ends early
  // leaves an earlier report as it was.
  std::string text = md.str();
  if (o.out.empty()) {
    std::cout << text;
  } else {
    std::ofstream(o.out) << text;
    std::cerr << "wrote " << o.out << "\n";
  }
  // Only a figure that threw counts here; a row that misses its goal shows "no" in the table and
  // leaves the exit code at 0.
  return broken ? 1 : 0;
}
