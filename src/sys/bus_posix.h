// The session bus through sd-bus: one connection per job, opened and closed by the task that uses it, so
// that no bus object is ever shared between threads.
#pragma once

#include <systemd/sd-bus.h>

#include <memory>
#include <string>

#include "sys/error.h"

namespace kiln::sys {

struct BusClose {
  void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;

struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// A new connection to the session bus ($DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus) whose
// method calls give up after timeoutSeconds. Fails with "no session bus: " and the system's reason.
Result<Bus> openSessionBus(int timeoutSeconds);

// A failed sd-bus step: what + ": " + the D-Bus error's message when the call carried one, else the
// system's text for the negative errno r.
Error busError(const std::string& what, int r, const sd_bus_error* e = nullptr);

}  // namespace kiln::sys
