// kiln_bench_hostile CASE [BASE]: one hostile input, read as the program reads it, and the peak resident
// size this took. The note cases read a manifest whose note is that large (as the embedded one or a picked
// game's is read) and, when it is taken, draw the start page with it; the others ask the code host at
// BASE (bench/process/hostile_host.py) for a picked game's release and manifest, or for the update
// notice's release list. Prints "CASE: <outcome>; peak <N> KiB".
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/embedded.h"
#include "fetch/hosts.h"
#include "fetch/release.h"
#include "manifest/manifest.h"

namespace {

// VmHWM: the peak of this program's resident memory.
long peakKiB() {
  long kib = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) kib = std::atol(line.c_str() + 6);
  }
  return kib;
}

std::string manifestWithNote(size_t noteBytes) {
  std::string text = R"({"title": "Zorbo Rodi", "repo": "quillon/zorbo-kiln", "note": {"default": ")";
  const std::string line = "Zorbo Rodi needs the game's first disc. ";
  text.reserve(text.size() + noteBytes + 64);
  for (size_t i = 0; text.size() < noteBytes; i++) {
    text += line;
    if (i % 3 == 2) text += "\\n";
  }
  text += R"("}, "game": {"name": "Zorbo Rodi", "files": ["zorbo.dat"]}})";
  return text;
}

std::string noteCase(size_t noteBytes) {
  // The text is gone before the page is drawn, as the program keeps only what it read; the text itself
  // is this tool's (the program has it in its own file, or reads it from the network up to the limit).
  kiln::Result<kiln::manifest::Manifest> m = kiln::manifest::loadManifest(manifestWithNote(noteBytes));
  if (!m.ok()) return m.error().text() + " (the text itself " + std::to_string(noteBytes >> 20) + " MB)";
  auto fonts = kiln::ui::Fonts::load(kiln::embedded::fontRegular(), kiln::embedded::fontBold(),
                                     kiln::embedded::fontMono());
  if (!fonts.ok()) return fonts.error().text();
  kiln::app::App a(*fonts);
  a.load(*m);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 900, 580);
  a.Draw(s);
  cairo_surface_destroy(s);
  return "drawn, the note kept to " + std::to_string(m->Note["default"].size()) + " bytes";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CASE [BASE]\n", argv[0]);
    return 2;
  }
  const std::string c = argv[1];
  std::string outcome;
  if (c == "note-4mb") {
    outcome = noteCase((4 << 20) - 4096);
  } else if (c == "note-5mb") {
    outcome = noteCase(5 << 20);
  } else if (c == "note-50mb") {
    outcome = noteCase(50 << 20);
  } else if (argc >= 3) {
    kiln::fetch::HostOptions hosts;
    hosts.api = hosts.raw = argv[2];
    hosts.web = std::string(argv[2]) + "/";
    if (c == "update-endless-list") {
      auto [tag, url] = kiln::fetch::latest("quillon/endless-list", "v0", hosts);
      outcome = tag.empty() ? "no release offered" : "offered " + tag;
    } else {
      auto r = kiln::fetch::release("quillon/" + c, hosts);
      outcome = r.ok() ? "a release: " + r->tag : r.error().text();
    }
  } else {
    std::fprintf(stderr, "%s: unknown case %s, or no BASE\n", argv[0], c.c_str());
    return 2;
  }
  std::printf("%s: %s; peak %ld KiB\n", c.c_str(), outcome.c_str(), peakKiB());
  return 0;
}
