// Placeholder until the record's operations land, file by file; delete each function as its file arrives.
#include "app/app.h"
#include "ui/canvas.h"

namespace kiln::app {
// game.cpp
void App::load(manifest::Manifest mf) { m = std::move(mf); }
std::string App::repoDir() const { return ""; }
void App::save() {}
void App::findLaunchers() {}
// dialogs.cpp
void App::pickFolder(const std::string&, std::function<void(std::string)>) {}
void App::chooseGame() {}
void App::chooseRoot() {}
// build.cpp
void App::build() {}
// Touches nothing in the run and gives -1, the same code Run::work returns when it stops before a
// setup has started.
int64_t App::runBuild(Run&) { return -1; }
void App::finish(int64_t, Run&) {}
void App::cancel() {}
void App::setReason(const std::string&) {}
void App::out(std::string_view, int) {}
// picker.cpp
void App::toPicker() { scr = scrPick; }
void App::pick(const manifest::Entry&) {}
void App::drawPick(ui::Frame&) {}
// screens.cpp
void App::Draw(cairo_surface_t* dst) {
  cairo_t* cr = cairo_create(dst);
  ui::Frame f;
  f.cr = cr;
  f.k = k;
  // The background goes first because each later rectangle paints over what is already there.
  ui::rect(f, 0, 0, 900, 580, ui::bg);
  ui::rect(f, 0, 0, 900, 96, ui::headerBand);
  // The strip takes the last 4 units of the header band, 92 to 96, so it has to be drawn after the
  // band or it would be covered.
  ui::rect(f, 0, 92, 900, 4, accent);
  // Ends only the context; the surface still belongs to the caller. f.cr dangles from here on, so
  // drawing through f must come earlier.
  cairo_destroy(cr);
}
void App::drawStart(ui::Frame&) {}
void App::drawChoose(ui::Frame&) {}
void App::toggle(const std::string&) {}
void App::drawWork(ui::Frame&) {}
void App::drawDone(ui::Frame&) {}
void App::drawFail(ui::Frame&) {}
std::string App::playLabel(const std::string& p) { return p; }
// desktop.cpp
void App::play(const std::string&) {}
void App::desktop() {}
void App::open(const std::string&) {}
std::string App::slug(std::string_view t) { return std::string(t); }
// shots.cpp
void App::shotScene() { quitting = true; }
void App::saveShot(cairo_surface_t*) {}
}  // namespace kiln::app
