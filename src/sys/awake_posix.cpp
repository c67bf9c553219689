// Linux: org.freedesktop.portal.Inhibit's Inhibit (suspend) on the session bus, held until its request
// is closed or the connection ends; where there is no portal, logind's Inhibit("sleep") on the system
// bus, held while its descriptor is open.
#include <fcntl.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include "sys/awake.h"
#include "sys/bus_posix.h"
#include "sys/log.h"
#include "sys/product.h"

namespace kiln::sys {

namespace {

constexpr uint32_t suspendFlag = 4;  // the portal's "suspend" inhibit flag

// The portal's request handle, or an error.
Result<std::string> portalInhibit(sd_bus* bus, const std::string& reason) {
  sd_bus_message* m = nullptr;
  int r = sd_bus_message_new_method_call(bus, &m, "org.freedesktop.portal.Desktop",
                                         "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit",
                                         "Inhibit");
  if (r < 0) return busError("the portal's inhibit request", r);
  Message call(m);
  r = sd_bus_message_append(m, "su", "", suspendFlag);
  if (r >= 0) r = sd_bus_message_append(m, "a{sv}", 1, "reason", "s", reason.c_str());
  if (r < 0) return busError("the portal's inhibit request", r);
  sd_bus_error err = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  r = sd_bus_call(bus, m, 0, &err, &reply);
  Message answer(reply);
  if (r < 0) {
    Error e = busError("the portal's inhibit request", r, &err);
    sd_bus_error_free(&err);
    return e;
  }
  const char* handle = nullptr;
  r = sd_bus_message_read(reply, "o", &handle);
  if (r < 0) return busError("the portal's inhibit answer", r);
  return std::string(handle);
}

// logind's sleep lock: a descriptor of our own, or -1.
int logindInhibit(const std::string& reason) {
  sd_bus* raw = nullptr;
  if (sd_bus_open_system(&raw) < 0) return -1;
  Bus bus(raw);
  sd_bus_set_method_call_timeout(raw, 3 * 1000000);
  sd_bus_error err = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(raw, "org.freedesktop.login1", "/org/freedesktop/login1",
                             "org.freedesktop.login1.Manager", "Inhibit", &err, &reply, "ssss", "sleep",
                             productName, reason.c_str(), "block");
  Message answer(reply);
  sd_bus_error_free(&err);
  if (r < 0) return -1;
  int fd = -1;
  if (sd_bus_message_read(reply, "h", &fd) < 0) return -1;
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);  // the message closes its own
}

}  // namespace

struct Awake::Impl {
  Bus bus;             // the portal's connection, held while the request lives
  std::string handle;  // the portal's request, empty when none
  int fd = -1;         // logind's lock, -1 when none
};

Awake::Awake(const std::string& reason) : impl_(std::make_unique<Impl>()) {
  if (auto bus = openSessionBus(3); bus.ok()) {
    Result<std::string> handle = portalInhibit(bus->get(), reason);
    if (handle.ok()) {
      impl_->bus = std::move(*bus);
      impl_->handle = *handle;
      return;
    }
    note("staying awake: " + handle.error().text());
  }
  impl_->fd = logindInhibit(reason);
}

Awake::~Awake() {
  if (!impl_->handle.empty()) {
    sd_bus_error err = SD_BUS_ERROR_NULL;
    (void)sd_bus_call_method(impl_->bus.get(), "org.freedesktop.portal.Desktop", impl_->handle.c_str(),
                             "org.freedesktop.portal.Request", "Close", &err, nullptr, "");
    sd_bus_error_free(&err);
  }
  if (impl_->fd >= 0) close(impl_->fd);
}

bool Awake::held() const {
  return !impl_->handle.empty() || impl_->fd >= 0;
}

}  // namespace kiln::sys
