// The figures of the performance report. Each races the installer's own code against a peer in the same
// run and gives its rows; a figure throws std::runtime_error when a program under test fails, which is
// breakage rather than a slow result.
#pragma once

#include <string>
#include <vector>

#include "bench/process/inputs.h"

namespace kiln::bench {

class LoopbackServer;

struct Row {
  std::string measure;  // what was compared
  std::string ours, peer;
  double ratio = -1;  // ours / peer; below 0 when there is none
  std::string goal;   // empty when the row has none
  bool met = true;
  bool share = false;  // the ratio is a share of a budget, shown as a percentage
};

struct Section {
  std::string title;
  std::vector<Row> rows;
  std::vector<std::string> commands;  // what was run, with the report's folders spelt out
  std::vector<std::string> notes;
};

struct Context {
  bool smoke = false;
  std::string work;     // scratch folder for outputs and private homes
  std::string archive;  // the generated source archive
  ArchiveFacts facts;
  std::string setupOutput;  // the generated setup output
  int64_t setupBytes = 0;
  LoopbackServer* server = nullptr;
  std::string display;  // ":N" of the private X server, empty when there is none
  std::string plotDir;  // where a figure writes its plot (beside the page); empty: work
  int xserverPid = -1;

  // Repetitions of a timed run: smoke runs make one.
  int reps(int full) const { return smoke ? 1 : full; }
  // A fresh private home (HOME, XDG_CONFIG_HOME, TMPDIR) with the code host on the loopback server.
  std::vector<std::string> privateEnv(const std::string& name) const;
};

Section unpackFigure(Context& c);
Section downloadFigure(Context& c);
Section workLoadFigure(Context& c);
Section setupOutputFigure(Context& c);
Section frameFigure(Context& c);
Section idleFigure(Context& c);
Section startupFigure(Context& c);
Section tourFigure(Context& c);
Section scalingFigure(Context& c);

// Helpers shared by the figures.
double median(std::vector<double> v);
// "median (min–max)" of timed runs, each formatted by seconds().
std::string spread(const std::vector<double>& v);
std::string seconds(double s);  // "1.234 s" or "12.3 ms"
std::string percent(double share);
std::string ratioText(double r);
// Throws with the program's own words when a timed run failed.
struct Timing;
void mustSucceed(const std::string& what, const Timing& t);

}  // namespace kiln::bench
