// The record's side of the pages: painting the tick's view with the page functions (screens.h), and
// carrying out, on the frame thread, the action a press on one of their targets asks for.
#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/picker.h"
#include "app/release_link.h"
#include "app/screens.h"

namespace kiln::app {

void App::Draw(cairo_surface_t* dst) {
  paint(dst, view(), 0, cairo_image_surface_get_height(dst));
}

void App::paint(cairo_surface_t* dst, const View& v, int top, int bottom) {
  nextHits_ = std::vector<ui::Hit>();  // fresh storage: Update may still hold the last frame's list
  nextInert_.clear();
  hover_ = false;

  cairo_t* cr = cairo_create(dst);
  if (top > 0 || bottom < cairo_image_surface_get_height(dst)) {
    // Whole device rows, so that every pixel inside comes out as a whole paint makes it.
    cairo_rectangle(cr, 0, top, cairo_image_surface_get_width(dst), bottom - top);
    cairo_clip(cr);
  }
  ui::Frame f{cr, v.k, fonts_.get(), v.accent, v.px, v.py, &nextHits_, &hover_};
  f.inert = &nextInert_;
  drawFrame(f, v, frame_, pickLayer_, press_);
  cairo_destroy(cr);
  cairo_surface_flush(dst);
}

void App::perform(const Action& a) {
  using K = Action::Kind;
  switch (a.kind) {
    case K::openRelease: {
      std::string url = newRelease().url;
      if (releasePageAllowed(url, seams_.hosts.web)) open(url, "the page");
      break;
    }
    case K::allGames:
      toPicker();
      break;
    case K::chooseGame:
      chooseGame();
      break;
    case K::chooseRoot:
      chooseRoot();
      break;
    case K::showStart:
      page_ = Page::start;
      break;
    case K::showChoose:
      page_ = Page::choose;
      break;
    case K::build:
      build();
      break;
    case K::toggle:
      toggle(a.arg);
      break;
    case K::selectAll:
      st_.Picked.emplace();
      for (const manifest::Choice& c : m_.Choices) st_.Picked->push_back(c.ID);
      break;
    case K::selectNone:
      st_.Picked = std::nullopt;
      break;
    case K::details:
      details_ = !details_;
      // What is typed next goes to the setup, which may be waiting for an answer.
      if (details_) focusConsole();
      break;
    case K::console:
      focusConsole();
      break;
    case K::cancel:
      askStop_ = true;
      break;
    case K::stop:
      cancel();
      break;
    case K::keepBuilding:
      askStop_ = false;
      break;
    case K::play:
      play(a.arg);
      break;
    case K::desktop:
      desktop();
      break;
    case K::openRoot:
      open(repoDir(), "the folder");
      break;
    case K::openLog:
      open(logPath_, "the log");
      break;
    case K::copyDetails:
      copyDetails();
      break;
    case K::showRow:
      listFirst_ = std::min(a.index, listLastFirst(launchers_.size()));
      break;
    case K::filter:
      plat_ = a.arg;
      pickTop_ = 0;
      break;
    case K::pick:
      if (a.index < games_.size()) pick(games_[a.index]);
      break;
    case K::scroll:
      scrollPick(long(pickTopAt(pickListed().size(), pressY_)));
      dragging_ = true;  // and while the button stays down, it follows the pointer
      break;
  }
}

void App::toggle(const std::string& id) {
  if (!st_.Picked) st_.Picked.emplace();
  auto& ids = *st_.Picked;
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) {
    ids.push_back(id);
  } else {
    ids.erase(it);  // an emptied list stays a list
  }
}

}  // namespace kiln::app
