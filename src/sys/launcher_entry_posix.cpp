// The launcher entry's Update signal, and the task that sends a window's signals in order.
#include "sys/launcher_entry_posix.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sys/bus_posix.h"
#include "sys/task.h"

namespace kiln::sys {

namespace {

// One a{sv} entry: {name, variant of type sig holding value}.
template <class T>
int appendProperty(sd_bus_message* m, const char* name, const char* sig, T value) {
  int r = sd_bus_message_open_container(m, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append(m, "s", name);
  if (r >= 0) r = sd_bus_message_append(m, "v", sig, value);
  return r < 0 ? r : sd_bus_message_close_container(m);
}

}  // namespace

Error sendLauncherEntry(sd_bus* bus, const std::string& desktopId, std::optional<double> fraction) {
  std::string path = "/com/canonical/unity/launcherentry/";
  for (char c : desktopId)
    path += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
  std::string uri = "application://" + desktopId;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_signal(bus, &raw, path.c_str(), "com.canonical.Unity.LauncherEntry", "Update");
  Message signal(raw);
  if (r >= 0) r = sd_bus_message_append(raw, "s", uri.c_str());
  if (r >= 0) r = sd_bus_message_open_container(raw, 'a', "{sv}");
  if (r >= 0 && fraction)
    r = appendProperty(raw, "progress", "d", *fraction < 0 ? 0 : *fraction > 1 ? 1 : *fraction);
  if (r >= 0) r = appendProperty(raw, "progress-visible", "b", int(fraction.has_value()));
  if (r >= 0) r = sd_bus_message_close_container(raw);
  if (r >= 0) r = sd_bus_send(bus, raw, nullptr);
  if (r >= 0) r = sd_bus_flush(bus);
  return r < 0 ? busError("sending the launcher entry", r) : Error();
}

// What the caller hands to the sending task.
struct LauncherEntry::Mailbox {
  std::mutex mu;
  std::condition_variable changed;
  std::optional<std::optional<double>> next;  // the value not sent yet, if any
  bool sending = false;                       // a task runs
  bool noBus = false;                         // the session bus could not be reached
};

LauncherEntry::LauncherEntry(std::string desktopId)
    : desktopId_(std::move(desktopId)), box_(std::make_shared<Mailbox>()) {}

LauncherEntry::~LauncherEntry() {
  if (!shown_) return;
  show(std::nullopt);
  // The window goes, and the program soon after: the hidden progress goes out first, within a second.
  std::unique_lock<std::mutex> lock(box_->mu);
  box_->changed.wait_for(lock, std::chrono::seconds(1), [&] { return !box_->sending; });
}

void LauncherEntry::show(std::optional<double> fraction) {
  shown_ = fraction.has_value();
  std::lock_guard<std::mutex> lock(box_->mu);
  if (box_->noBus) return;
  box_->next = fraction;
  if (box_->sending) {
    box_->changed.notify_all();
    return;
  }
  box_->sending = true;
  spawn([box = box_, id = desktopId_] {
    auto bus = openSessionBus(5);
    std::unique_lock<std::mutex> lock(box->mu);
    if (!bus.ok()) {
      box->noBus = true;
      box->sending = false;
      box->next.reset();
      box->changed.notify_all();
      return;
    }
    for (;;) {
      box->changed.wait(lock, [&] { return box->next.has_value(); });
      std::optional<double> value = *box->next;
      box->next.reset();
      lock.unlock();
      (void)sendLauncherEntry(bus->get(), id, value);
      lock.lock();
      // After a hidden progress the connection closes, unless more came meanwhile.
      if (!value && !box->next) break;
    }
    box->sending = false;
    box->changed.notify_all();
  });
}

}  // namespace kiln::sys
