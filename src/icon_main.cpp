// kiln_icon: renders the program's icon, in the colours of the embedded game, into the files that ship
// with it. A host tool of the build: its PNGs go into the Debian package, its .ico into the Windows
// program's resources.
//
//   kiln_icon DIR    writes DIR/icon-48.png, DIR/icon-128.png, DIR/icon-256.png and DIR/kiln.ico
//                    (PNG images at 16, 32, 48 and 256 pixels); exit code 1 on a failure, 2 on a bad call
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/accent.h"
#include "app/app.h"
#include "app/embedded.h"
#include "app/program_info.h"
#include "manifest/manifest.h"
#include "sys/files.h"
#include "ui/icon.h"

using namespace kiln;

namespace {

// The accent the window of this build opens with: the manifest's, the default one in all-games mode.
Result<ui::Color> shippedAccent() {
  if (app::allValue() == "true") return ui::defaultAccent;
  auto m = manifest::loadManifest(embedded::launcherJSON());
  if (!m.ok()) return Error::wrap("launcher.json", m.error());
  return app::accentOf(*m);
}

Error writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Error::fromErrno("creating " + path, errno);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int saved = errno;
  if (std::fclose(f) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (!written) return Error::fromErrno("writing " + path, saved);
  return {};
}

Error writeIcons(const std::string& dir) {
  auto accent = shippedAccent();
  if (!accent.ok()) return accent.error();
  KILN_TRY(sys::makeDirs(dir, 0755));
  for (int size : {48, 128, 256}) {
    auto png = ui::iconPNG(size, *accent);
    if (!png.ok()) return png.error();
    KILN_TRY(writeFile(dir + "/icon-" + std::to_string(size) + ".png", *png));
  }
  std::vector<ui::IcoEntry> entries;
  for (int size : {16, 32, 48, 256}) {
    auto png = ui::iconPNG(size, *accent);
    if (!png.ok()) return png.error();
    entries.push_back({size, std::move(*png)});
  }
  return writeFile(dir + "/kiln.ico", ui::icoFile(entries));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kiln_icon DIR\n", stderr);
    return 2;
  }
  if (Error err = writeIcons(argv[1])) {
    std::fprintf(stderr, "kiln_icon: %s\n", err.text().c_str());
    return 1;
  }
  return 0;
}
