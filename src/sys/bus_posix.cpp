/*
 * Opens session-bus connections and turns sd-bus failures into errors.
 */
#include "sys/bus_posix.h"

#include <cstring>

namespace kiln::sys {

Result<Bus> openSessionBus(int timeoutSeconds) {
  sd_bus* raw = nullptr;
  int r = sd_bus_open_user(&raw);
  if (r < 0) return Error::wrap("no session bus", Error::msg(std::strerror(-r)));
  // Owned from here on, so the connection is closed on every later exit.
  Bus bus(raw);
  // In microseconds: 3 seconds become 3000000, multiplied in 64 bits.
  sd_bus_set_method_call_timeout(bus.get(), uint64_t(timeoutSeconds) * 1000000);
  return bus;
}

Error busError(const std::string& what, int r, const sd_bus_error* e) {
  if (e && sd_bus_error_is_set(e) && e->message && *e->message) return Error::wrap(what, Error::msg(e->message));
  return Error::wrap(what, Error::msg(std::strerror(r < 0 ? -r : r)));
}

}  // namespace kiln::sys
