// The desktop's text scaling factor through the settings portal (sys/settings_posix.h).
#include "sys/bus_posix.h"
#include "sys/settings_posix.h"
#include "sys/text_scale.h"

namespace kiln::sys {

double systemTextScale() {
  auto bus = openSessionBus(1);
  if (!bus.ok()) return 1;
  return textScaleWithin(
      settingNumber(bus->get(), "org.gnome.desktop.interface", "text-scaling-factor").value_or(1));
}

}  // namespace kiln::sys
