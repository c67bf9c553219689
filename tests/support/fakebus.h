// A private session bus for one test (a dbus-daemon of its own, with no services to start), and fake
// desktop services on it: the portal's file chooser, inhibit and settings, the notification service and
// a dock that listens to the launcher entries.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "support/files.h"

namespace kiln::testing {

// Starts dbus-daemon on a socket in its own folder and points DBUS_SESSION_BUS_ADDRESS at it while it
// lives. address() is empty when the daemon could not be started.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  pid_t daemon_ = -1;
  std::string address_;
  std::unique_ptr<ScopedEnv> env_;
};

// One desktop setting the fake settings portal holds: a flag or a number.
struct FakeSetting {
  std::string group, key;
  std::variant<bool, double> value;
};

// What the fake services answer and what they were asked.
struct FakeDesktopOptions {
  bool portal = false;              // own org.freedesktop.portal.Desktop with a FileChooser
  uint32_t portalVersion = 4;       // the FileChooser's version property
  uint32_t response = 0;            // the Response code: 0 chosen, 1 cancelled, 2 ended otherwise
  std::vector<std::string> uris;    // the "uris" result of a chosen answer
  bool notifications = false;       // own org.freedesktop.Notifications
  bool inhibit = false;             // the portal's Inhibit (on org.freedesktop.portal.Desktop)
  bool settings = false;            // the portal's Settings (on org.freedesktop.portal.Desktop)
  uint32_t settingsVersion = 2;     // 1: Read alone, which wraps the value in two variants; 2: ReadOne too
  std::vector<FakeSetting> values;  // what the settings portal holds
  bool dock = false;                // listen to the launcher entries' Update signals, as a dock does
};

// One launcher entry's Update signal, as a dock received it.
struct LauncherEntryUpdate {
  std::string path, uri;
  std::optional<double> progress;
  std::optional<bool> visible;  // "progress-visible"
};

struct InhibitCall {
  std::string window, reason, handle;
  uint32_t flags = 0;
  bool closed = false;  // its request's Close was called
};

struct OpenFileCall {
  std::string parent, title, token;
  bool directory = false, modal = false;
  std::string sender;  // the caller's unique name
};

struct NotifyCall {
  std::string app, icon, summary, body, desktopEntry;
  uint32_t replaces = 0;
  int32_t timeout = 0;
  std::vector<std::string> actions;
  int32_t width = 0, height = 0, rowstride = 0, bits = 0, channels = 0;
  bool alpha = false;
  std::vector<uint8_t> pixels;  // image-data's bytes
};

// The services, answered on a thread of their own with a connection of their own to the bus at address.
// ready() is false when the connection or a name could not be had.
class FakeDesktop {
 public:
  FakeDesktop(const std::string& address, FakeDesktopOptions options);
  ~FakeDesktop();
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;
  bool ready() const { return ready_; }
  std::vector<OpenFileCall> openFileCalls();
  std::vector<NotifyCall> notifyCalls();
  std::vector<InhibitCall> inhibitCalls();
  std::vector<LauncherEntryUpdate> launcherEntryUpdates();
  // Changes a setting of the settings portal (adding it when new) and sends its SettingChanged signal,
  // from the services' thread within a few milliseconds.
  void changeSetting(FakeSetting s);

  struct State;

 private:
  std::unique_ptr<State> state_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool ready_ = false;
};

}  // namespace kiln::testing
