// Whether the game folder holds the game, as the start screen shows it. The look can list a folder (a
// pattern of the manifest), which on a slow disc, a sleeping network drive or a folder of 100,000 files
// takes long, so it never runs on the frame thread: a background task looks when the folder changes and,
// while the start screen shows, again at most once a second; its answer comes back through `later`.
// A look that hangs holds up only further looks at the same folder.
#include "app/app.h"
#include "sys/strings.h"
#include "sys/task.h"

namespace kiln::app {

void App::knowGame(const std::string& dir, bool holds) {
  gameAnswer_ = GameAnswer{gameGen_, dir, holds};
  lookedAt_ = seams_.clock->steady();
}

void App::watchGame() {
  if (m_.Game.Files.empty() && m_.Repo.empty()) return;  // no game loaded: the picker
  bool known = gameAnswer_ && gameAnswer_->gen == gameGen_ && gameAnswer_->dir == st_.Game;
  auto now = seams_.clock->steady();
  if (known && (page_ != Page::start || now - lookedAt_ < std::chrono::seconds(1))) return;
  std::string key = strf("%llu\n", (unsigned long long)gameGen_) + st_.Game;
  if (!looking_.insert(key).second) return;  // the last look at this folder has not come back yet
  lookedAt_ = now;
  uint64_t gen = gameGen_;
  std::string dir = st_.Game;
  (*lookTasks_)++;
  sys::spawn([this, look = seams_.holdsGame, mf = m_, gen, dir, key, tasks = lookTasks_] {
    bool holds = look(mf, dir);
    queue([this, gen, dir, key, holds] {
      looking_.erase(key);
      if (gen == gameGen_ && dir == st_.Game) gameAnswer_ = GameAnswer{gen, dir, holds};
    });
    (*tasks)--;  // the last touch of the record
  });
}

}  // namespace kiln::app
