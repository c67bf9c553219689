// 2. Downloading and unpacking over loopback: fetch against curl followed by Info-ZIP's unzip, both
// served by the same loopback server from a warm page cache.
#include <stdexcept>

#include "bench/process/figures.h"
#include "bench/process/loopback_server.h"
#include "bench/process/process.h"
#include "sys/strings.h"

namespace kiln::bench {

Section downloadFigure(Context& c) {
  Section s{"2. Downloading and unpacking over loopback", {}, {}, {}};
  const std::string urlPath = "/quillon/bench-source/archive/bench.zip";
  c.server->serve(urlPath, c.archive);
  const std::string dest = c.work + "/fetched", tmp = c.work + "/fetch-tmp";
  const std::string url = c.server->base() + urlPath, zip = tmp + "/curl.zip";
  capture("mkdir -p '" + tmp + "'");

  Command ours{{KILN_FETCH_TOOL, "quillon/bench-source", "bench", dest},
               {"KILN_WEB_BASE=" + c.server->base() + "/", "TMPDIR=" + tmp},
               "",
               ""};
  // The peer removes its download too, as fetch removes its temporary file.
  Command peer{
      {"sh", "-c", "curl -sS -o \"$1\" \"$2\" && unzip -q \"$1\" -d \"$3\"; s=$?; rm -f \"$1\"; exit $s",
       "sh", zip, url, dest},
      {},
      "",
      ""};
  s.commands = {ours.text(), peer.text()};

  std::vector<double> oursWall, peerWall;
  int reps = c.reps(5);
  for (int r = 0; r <= reps; r++) {  // round 0 warms up and is not counted
    for (int j = 0; j < 2; j++) {
      bool first = (j + r) % 2 == 0;
      removeTree(dest);
      syncDisks();
      Timing t = timed(first ? ours : peer);
      mustSucceed(first ? "fetch" : "curl and unzip", t);
      if (r > 0) (first ? oursWall : peerWall).push_back(t.seconds);
    }
  }
  double o = median(oursWall), p = median(peerWall);
  s.rows.push_back(
      {"fetch against curl -o, then unzip -q", seconds(o), seconds(p), o / p, "≤ 1.05", o <= 1.05 * p});
  s.notes.push_back(strf("Median of %d runs each, alternating; the archive is %.1f MB.", reps,
                         double(c.facts.archiveBytes) / 1e6));
  removeTree(dest);
  removeTree(tmp);
  return s;
}

}  // namespace kiln::bench
