// A job's progress on the dock or task manager entry of the program's desktop entry on Linux: the
// com.canonical.Unity.LauncherEntry Update signal on the session bus, which docks (Dash to Dock, Plank)
// and KDE's task manager read. Not on Windows, whose taskbar has its own (sys/attention.h).
#pragma once

#include <systemd/sd-bus.h>

#include <memory>
#include <optional>
#include <string>

#include "sys/error.h"

namespace kiln::sys {

// The signal on bus, blocking until it is written: Update("application://" + desktopId, properties) from
// the object /com/canonical/unity/launcherentry/<desktopId with every character but letters and digits
// as "_">, the properties {"progress": fraction, "progress-visible": true}, or {"progress-visible":
// false} for nullopt. Errors: "sending the launcher entry: ..." with sd-bus's reason.
Error sendLauncherEntry(sd_bus* bus, const std::string& desktopId, std::optional<double> fraction);

// The signals of one desktop entry, sent in order by a background task with a session-bus connection of
// its own, so that the caller never waits on the bus: the task starts with the first value and ends
// after a hidden one with nothing more to send; values that come faster than the bus takes them are
// merged into the latest. Without a session bus nothing is sent, now or later. Failures are silent.
class LauncherEntry {
 public:
  // desktopId: the desktop entry's file name ("zorbo-kiln.desktop").
  explicit LauncherEntry(std::string desktopId);
  // Hides a progress still shown, waiting a second at most for the signal to go out.
  ~LauncherEntry();
  LauncherEntry(const LauncherEntry&) = delete;
  LauncherEntry& operator=(const LauncherEntry&) = delete;

  // The fraction done (0 to 1) on the entry, or nullopt to hide it. Any one thread at a time; returns at
  // once.
  void show(std::optional<double> fraction);

  struct Mailbox;

 private:
  std::string desktopId_;
  std::shared_ptr<Mailbox> box_;
  bool shown_ = false;
};

}  // namespace kiln::sys
