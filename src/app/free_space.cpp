// The free space of the build folder's drive, as the start screen shows it. Asking the file system can
// hang on a sleeping or network drive, so a background task asks when the folder changes and, while
// the start screen shows, again at most every five seconds; its answer comes back through `later`.
#include <cmath>

#include "app/app.h"
#include "sys/strings.h"
#include "sys/task.h"

namespace kiln::app {

namespace {

std::string gigabytes(double bytes) {
  double gb = bytes / 1e9;
  return gb < 10 ? strf("%.1f GB", std::floor(gb * 10) / 10) : strf("%.0f GB", std::floor(gb));
}

}  // namespace

std::pair<std::string, bool> spaceLine(uint64_t freeBytes, std::optional<double> neededGB) {
  std::string free = gigabytes(double(freeBytes));
  if (neededGB && *neededGB > 0 && double(freeBytes) < *neededGB * 1e9)
    return {"Only " + free + " free: a build needs " + gigabytes(*neededGB * 1e9) + ".", true};
  return {free + " free", false};
}

void App::watchSpace() {
  if (page_ != Page::start || spaceLooking_ || st_.Root.empty()) return;
  auto now = seams_.clock->steady();
  bool known = spaceAnswer_ && spaceAnswer_->root == st_.Root;
  if (known && now - spaceAt_ < std::chrono::seconds(5)) return;
  spaceLooking_ = true;
  spaceAt_ = now;
  (*lookTasks_)++;
  sys::spawn([this, look = seams_.freeBytes, root = st_.Root, tasks = lookTasks_] {
    std::optional<uint64_t> bytes = look(root);
    queue([this, root, bytes] {
      spaceLooking_ = false;
      spaceAnswer_ = SpaceAnswer{root, bytes};
    });
    (*tasks)--;  // the last touch of the record
  });
}

}  // namespace kiln::app
