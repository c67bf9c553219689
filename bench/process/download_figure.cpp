// 2. Downloading and unpacking from a loopback server paced like a fast and a slower network (100 and
// 10 MB/s): fetch against curl followed by Info-ZIP's unzip, against the streaming curl | bsdtar -xf -,
// and against the larger of downloading alone (curl -o /dev/null) and unpacking alone (the program's
// unzip of the whole file), which is what a program that does both at once can reach.
#include <algorithm>
#include <stdexcept>

#include "bench/process/figures.h"
#include "bench/process/loopback_server.h"
#include "bench/process/process.h"
#include "sys/strings.h"

namespace kiln::bench {

Section downloadFigure(Context& c) {
  Section s{"2. Downloading and unpacking from a paced loopback server", {}, {}, {}};
  const std::string dest = c.work + "/fetched", tmp = c.work + "/fetch-tmp";
  capture("mkdir -p '" + tmp + "'");
  const std::string zip = tmp + "/curl.zip";

  struct Pace {
    int64_t bytesPerSecond;
    const char* ref;
    int reps;
  };
  std::vector<Pace> paces = {{100'000'000, "bench", c.reps(5)}};
  if (!c.smoke) paces.push_back({10'000'000, "bench10", 3});

  for (const Pace& pace : paces) {
    const std::string urlPath = std::string("/quillon/bench-source/archive/") + pace.ref + ".zip";
    c.server->serve(urlPath, c.archive, pace.bytesPerSecond);
    const std::string url = c.server->base() + urlPath;
    struct Contender {
      std::string name;
      Command command;
      std::vector<double> wall;
    };
    std::vector<Contender> all = {
        {"kiln (fetch)",
         {{KILN_FETCH_TOOL, "quillon/bench-source", pace.ref, dest},
          {"KILN_WEB_BASE=" + c.server->base() + "/", "TMPDIR=" + tmp},
          "",
          ""},
         {}},
        // The peer removes its download too, as fetch removes its temporary file.
        {"curl -o, then unzip -q",
         {{"sh", "-c", "curl -sS -o \"$1\" \"$2\" && unzip -q \"$1\" -d \"$3\"; s=$?; rm -f \"$1\"; exit $s",
           "sh", zip, url, dest},
          {},
          "",
          ""},
         {}},
        {"curl | bsdtar -xf -",
         {{"sh", "-c", "mkdir -p \"$2\" && curl -sS \"$1\" | bsdtar -xf - -C \"$2\"", "sh", url, dest},
          {},
          "",
          ""},
         {}},
        {"download alone (curl -o /dev/null)", {{"curl", "-sS", "-o", "/dev/null", url}, {}, "", ""}, {}},
        {"unpack alone (kiln unzip of the whole file)", {{KILN_UNZIP_TOOL, c.archive, dest}, {}, "", ""}, {}},
    };
    if (pace.bytesPerSecond == paces.front().bytesPerSecond) {
      for (const Contender& k : all) s.commands.push_back(k.command.text());
    }
    for (int r = 0; r < pace.reps; r++) {
      for (size_t j = 0; j < all.size(); j++) {
        Contender& k = all[(j + size_t(r)) % all.size()];  // the order rotates
        removeTree(dest);
        syncDisks();
        Timing t = timed(k.command);
        mustSucceed(k.name, t);
        k.wall.push_back(t.seconds);
      }
    }
    const std::string at = strf("%.0f MB/s", double(pace.bytesPerSecond) / 1e6);
    double ours = median(all[0].wall);
    double unzipPeer = median(all[1].wall), bsdtar = median(all[2].wall);
    double floor = std::max(median(all[3].wall), median(all[4].wall));
    s.rows.push_back({"at " + at + ", against curl | bsdtar -xf - (streaming)", spread(all[0].wall),
                      spread(all[2].wall), ours / bsdtar, "≤ 1 (no slower)", ours <= bsdtar});
    s.rows.push_back({"at " + at + ", against curl -o, then unzip -q", spread(all[0].wall),
                      spread(all[1].wall), ours / unzipPeer, "< 1 (faster)", ours < unzipPeer});
    s.rows.push_back({"at " + at + ", against max(download alone, unpack alone)", spread(all[0].wall),
                      seconds(floor), ours / floor, "≤ 1.1", ours <= 1.1 * floor});
    s.notes.push_back(strf("%s: download alone %s, unpack alone %s; %d runs each, the order rotating.",
                           at.c_str(), spread(all[3].wall).c_str(), spread(all[4].wall).c_str(), pace.reps));
  }
  s.notes.push_back(
      strf("The server sends the %.1f MB archive in 64 KiB pieces, each when the pace allows it; times are "
           "median (min–max).",
           double(c.facts.archiveBytes) / 1e6));
  removeTree(dest);
  removeTree(tmp);
  return s;
}

}  // namespace kiln::bench
