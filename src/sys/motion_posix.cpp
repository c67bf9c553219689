// The desktop's enable-animations setting through the settings portal, and its SettingChanged signal.
#include <cstring>

#include "sys/bus_posix.h"
#include "sys/motion.h"
#include "sys/settings_posix.h"
#include "sys/task.h"

namespace kiln::sys {

namespace {

const char* const group = "org.gnome.desktop.interface";
const char* const key = "enable-animations";

// A portal that is being started by the bus may take a few seconds to answer its first call.
constexpr int callSeconds = 5;

struct Following {
  std::function<bool(bool)> seen;
  bool done = false;  // seen asked to stop
};

// SettingChanged(group, key, value): a change of the setting is handed to seen.
int onChanged(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* f = static_cast<Following*>(data);
  const char *changedGroup = nullptr, *changedKey = nullptr;
  int animate = 0;
  if (sd_bus_message_read(m, "ss", &changedGroup, &changedKey) < 0) return 0;
  if (std::strcmp(changedGroup, group) != 0 || std::strcmp(changedKey, key) != 0) return 0;
  if (!readSettingValue(m, SD_BUS_TYPE_BOOLEAN, &animate)) return 0;
  if (!f->seen(!animate)) f->done = true;
  return 0;
}

}  // namespace

std::optional<bool> reducedMotion() {
  auto bus = openSessionBus(callSeconds);
  if (!bus.ok()) return std::nullopt;
  auto animate = settingFlag(bus->get(), group, key);
  if (!animate) return std::nullopt;
  return !*animate;
}

void followReducedMotion(std::function<bool(bool reduced)> seen) {
  spawn([seen = std::move(seen)]() mutable {
    auto bus = openSessionBus(callSeconds);
    if (!bus.ok()) return;
    Following f{std::move(seen)};
    // The match first, so that a change between the read and the match is not missed; only the portal
    // itself is heard, not another program sending the same signal.
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus->get(), &slot, "org.freedesktop.portal.Desktop",
                            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                            "SettingChanged", onChanged, &f) < 0)
      return;
    auto animate = settingFlag(bus->get(), group, key);
    if (!animate || !f.seen(!*animate)) {
      sd_bus_slot_unref(slot);
      return;
    }
    while (!f.done) {
      int r = sd_bus_process(bus->get(), nullptr);
      if (r < 0) break;
      if (r == 0 && sd_bus_wait(bus->get(), UINT64_MAX) < 0) break;
    }
    sd_bus_slot_unref(slot);
  });
}

}  // namespace kiln::sys
