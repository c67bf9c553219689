// The record, start-up of the record, and the per-tick operations Layout and Update.
//
// What a click does, tick by tick:
//   Draw N      registers the targets of the screen it draws into nextHits_
//   Update N+1  hits_ = nextHits_; each press of this tick (from the window's button events, at the point
//               where it went down) is tested against hits_, in order
//   handler     runs on the frame thread without mu_, may change the screen; presses and keys after it
//               wait for Update N+2
//   Draw N+1    draws the new screen and registers its targets
#include "app/app.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "app/embedded.h"
#include "app/program_info.h"
#include "fetch/release.h"
#include "sys/motion.h"
#include "sys/task.h"
#include "term/term.h"

namespace kiln::app {

App::App(std::shared_ptr<ui::Fonts> f, Seams seams)
    : seams_(std::move(seams)),
      // Through the seam at each call: a test may replace it after the record is made.
      run_(
          [this](const std::string& repo, const std::string& ref, const std::string& dest,
                 const fetch::FetchOptions& options) {
            fetch::FetchOptions asked = options;
            asked.hosts = seams_.hosts;
            return seams_.fetchSource(repo, ref, dest, asked);
          },
          [this](const std::string& dir, const std::string& name, const std::vector<std::string>& args) {
            return seams_.startSetup(dir, name, args);
          }),
      fonts_(std::move(f)) {}

App::~App() {
  while (*lookTasks_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Result<std::unique_ptr<App>> App::newApp(bool allGames) {
  auto loaded = ui::Fonts::load(embedded::fontRegular(), embedded::fontBold(), embedded::fontMono());
  if (!loaded.ok()) return loaded.error();
  auto a = std::make_unique<App>(*loaded);
#ifdef _WIN32
  _putenv_s("KILN_LAUNCHER", "1");
#else
  setenv("KILN_LAUNCHER", "1", 1);
#endif
  if (allGames) {
    auto games = manifest::loadCatalog(embedded::catalogJSON());
    if (!games.ok()) return Error::wrap("catalog.json", games.error());
    a->games_ = std::move(*games);
    a->allGames_ = true;
    a->isBuilt_.assign(a->games_.size(), false);
    a->toPicker();
  } else {
    auto m = manifest::loadManifest(embedded::launcherJSON());
    if (!m.ok()) return Error::wrap("launcher.json", m.error());
    a->load(std::move(*m));
  }
  return a;
}

std::string App::windowTitle() const {
  return app::windowTitle(allGames_ ? "" : m_.Title, allGames_);
}

void App::setTitle(const std::string& title) {
  if (window_) window_->setTitle(title);
}

std::pair<int, int> App::Layout(int outsideWidth, int outsideHeight) {
  if (window_) k_ = window_->scale();
  return {int(outsideWidth * k_), int(outsideHeight * k_)};
}

void App::queue(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mu_);
  later_.push_back(std::move(fn));
}

bool App::Update() {
  frame_++;
  Input in = window_ ? window_->input() : Input{};
  focused_ = in.focused;
  if (in.closing || quitting_) {
    run_.kill();
    return false;
  }

  std::vector<std::function<void()>> taken;
  {
    std::lock_guard<std::mutex> lock(mu_);
    taken.swap(later_);
  }
  for (auto& fn : taken) fn();

  watchGame();
  watchSpace();
  hits_ = nextHits_;

  // Every press and key of the tick, in order. After one that called an action the rest wait for the
  // next tick, so that each meets the targets of the frame the action before it changed.
  pending_.insert(pending_.end(), in.events.begin(), in.events.end());
  while (!pending_.empty()) {
    Event e = pending_.front();
    pending_.pop_front();
    if (act(e)) break;
  }
  dragPick(in.held);

  showProgress();
  if (window_) window_->setCursor(hover_);
  return true;
}

bool App::act(const Event& e) {
  if (toConsole(e)) return false;  // the setup's input changes no target
  switch (e.kind) {
    case Event::press:
      return press(e.x, e.y);
    case Event::key:
      return key(e.k);
    case Event::scroll:
      return wheel(e.dy);
    case Event::text:
      return typed(e.typed);
    case Event::activate:
    case Event::focus:
      return reach(e.target, e.kind == Event::activate);
  }
  return false;
}

bool App::wheel(double dy) {
  if (page_ == Page::pick) return pickWheel(dy);
  if (page_ != Page::done || dy == 0) return false;
  // Away from the user is up the list; a notch moves one row.
  long long rows = std::llround(dy);
  if (rows == 0) rows = dy > 0 ? 1 : -1;
  long long first = std::min<long long>(listFirst_, listLastFirst(launchers_.size())) - rows;
  size_t moved = size_t(std::clamp<long long>(first, 0, (long long)listLastFirst(launchers_.size())));
  // A move changes the targets: what comes after it waits for the frame that shows them.
  bool changed = moved != listFirst_;
  listFirst_ = moved;
  return changed;
}

bool App::reach(const ui::Rect& target, bool activate) {
  for (const ui::Hit& h : hits_) {
    if (!(h.r == target) || h.hidden) continue;
    if (!activate) {
      // As Tab does: the ring shows, and Enter presses it.
      keyboard_ = true;
      focusOn(h);
      return false;
    }
    auto fn = h.fn;  // the handler may change the record that holds the target
    fn();
    return true;
  }
  return false;  // gone with the frame that had it: nothing
}

bool App::press(double x, double y) {
  keyboard_ = false;  // a pointer user sees no focus ring, and Enter goes to the main button again
  focus_.reset();
  auto [px, py] = logicalPoint(x, y, k_);
  pressX_ = px;
  pressY_ = py;
  for (const ui::Hit& h : hits_) {
    if (!h.hidden && h.r.contains(px, py)) {
      auto fn = h.fn;  // the handler may change the record that holds the target
      fn();
      return true;
    }
  }
  return false;
}

void App::startUpdateCheck() {
  std::string repo = m_.Repo, v = version();
  sys::spawn([this, repo, v, hosts = seams_.hosts] {
    auto [tag, url] = fetch::latest(repo, v, hosts);
    offerRelease(tag, url);
  });
}

App::NewRelease App::newRelease() const {
  std::lock_guard<std::mutex> lock(mu_);
  return newRelease_;
}

void App::offerRelease(std::string tag, std::string url) {
  std::lock_guard<std::mutex> lock(mu_);
  newRelease_ = {std::move(tag), std::move(url)};
}

void App::followMotion() {
  // The task reaches the flag, never the record; once the record is gone it stops at the next change.
  sys::followReducedMotion([weak = std::weak_ptr<std::atomic<bool>>(reducedMotion_)](bool reduced) {
    auto motion = weak.lock();
    if (motion) *motion = reduced;
    return motion != nullptr;
  });
}

}  // namespace kiln::app
