// The desktop's text scaling factor through the settings portal (org.freedesktop.portal.Settings),
// which answers for GNOME's and other desktops' settings, also inside a sandbox.
#include "sys/bus_posix.h"
#include "sys/text_scale.h"

namespace kiln::sys {

double systemTextScale() {
  auto bus = openSessionBus(1);
  if (!bus.ok()) return 1;
  sd_bus_error err = SD_BUS_ERROR_NULL;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_call_method(bus->get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                             "org.freedesktop.portal.Settings", "Read", &err, &raw, "ss",
                             "org.gnome.desktop.interface", "text-scaling-factor");
  sd_bus_error_free(&err);
  Message reply(raw);
  if (r < 0) return 1;
  // Read answers the value in a variant of its own inside the reply's variant.
  double v = 1;
  if (sd_bus_message_enter_container(reply.get(), 'v', "v") < 0 ||
      sd_bus_message_enter_container(reply.get(), 'v', "d") < 0 || sd_bus_message_read(reply.get(), "d", &v) < 0)
    return 1;
  return textScaleWithin(v);
}

}  // namespace kiln::sys
