// Linux: the desktop notification through the session bus (org.freedesktop.Notifications), and the
// progress on the dock's entry (sys/launcher_entry_posix.h).
#include <optional>

#include "sys/attention.h"
#include "sys/bus_posix.h"
#include "sys/launcher_entry_posix.h"
#include "sys/task.h"

namespace kiln::sys {

namespace {

// One a{sv} entry of the hints: {name, variant of type sig}.
int openHint(sd_bus_message* m, const char* name, const char* sig) {
  int r = sd_bus_message_open_container(m, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append(m, "s", name);
  if (r >= 0) r = sd_bus_message_open_container(m, 'v', sig);
  return r;
}

int closeHint(sd_bus_message* m) {
  int r = sd_bus_message_close_container(m);
  return r < 0 ? r : sd_bus_message_close_container(m);
}

// The hints: the desktop entry it belongs to, and the icon's pixels as image-data (width, height, row
// stride, has alpha, bits per sample, channels, bytes), which services prefer to a theme icon name.
int appendHints(sd_bus_message* m, const Sender& from) {
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r >= 0 && !from.iconName.empty()) {
    r = openHint(m, "desktop-entry", "s");
    if (r >= 0) r = sd_bus_message_append(m, "s", from.iconName.c_str());
    if (r >= 0) r = closeHint(m);
  }
  size_t bytes = size_t(from.iconSize) * size_t(from.iconSize) * 4;
  if (r >= 0 && from.iconSize > 0 && from.iconRGBA.size() == bytes) {
    r = openHint(m, "image-data", "(iiibiiay)");
    if (r >= 0) r = sd_bus_message_open_container(m, 'r', "iiibiiay");
    if (r >= 0) r = sd_bus_message_append(m, "iiibii", from.iconSize, from.iconSize, from.iconSize * 4, 1, 8, 4);
    if (r >= 0) r = sd_bus_message_append_array(m, 'y', from.iconRGBA.data(), bytes);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = closeHint(m);
  }
  return r < 0 ? r : sd_bus_message_close_container(m);
}

}  // namespace

Result<uint32_t> sendNotification(const Sender& from, const std::string& summary) {
  auto bus = KILN_TRY_VALUE(openSessionBus(10));
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus.get(), &raw, "org.freedesktop.Notifications",
                                         "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                         "Notify");
  Message call(raw);
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the service's).
  if (r >= 0) r = sd_bus_message_append(call.get(), "susss", from.app.c_str(), 0u, from.iconName.c_str(),
                                        summary.c_str(), "");
  if (r >= 0) r = sd_bus_message_append(call.get(), "as", 0);
  if (r >= 0) r = appendHints(call.get(), from);
  if (r >= 0) r = sd_bus_message_append(call.get(), "i", -1);
  if (r < 0) return busError("sending the notification", r);

  sd_bus_error err = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  r = sd_bus_call(bus.get(), call.get(), 0, &err, &reply);
  Message answer(reply);
  uint32_t id = 0;
  if (r >= 0) r = sd_bus_message_read(answer.get(), "u", &id);
  Error failed = r < 0 ? busError("sending the notification", r, &err) : Error();
  sd_bus_error_free(&err);
  if (failed) return failed;
  return id;
}

struct Attention::Impl {
  Sender sender;
  std::optional<LauncherEntry> entry;  // none without a desktop entry's name
};

Attention::Attention(void*, Sender sender) : impl_(std::make_unique<Impl>()) {
  if (!sender.iconName.empty()) impl_->entry.emplace(sender.iconName + ".desktop");
  impl_->sender = std::move(sender);
}
Attention::~Attention() = default;

void Attention::notify(const std::string& summary) {
  spawn([from = impl_->sender, summary] { (void)sendNotification(from, summary); });
}

void Attention::progress(bool running, int64_t step, int64_t steps) {
  if (!impl_->entry) return;
  if (!running) return impl_->entry->show(std::nullopt);
  impl_->entry->show(steps > 0 ? double(step) / double(steps) : 0.0);
}

}  // namespace kiln::sys
