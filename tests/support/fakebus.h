// A private session bus for one test (a dbus-daemon of its own, with no services to start), and fake
// desktop services on it: the portal's file chooser and the notification service.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// What the fake services answer and what they were asked.
struct FakeDesktopOptions {
  bool portal = false;            // own org.freedesktop.portal.Desktop with a FileChooser
  uint32_t portalVersion = 4;     // the FileChooser's version property
  uint32_t response = 0;          // the Response code: 0 chosen, 1 cancelled, 2 ended otherwise
  std::vector<std::string> uris;  // the "uris" result of a chosen answer
  bool notifications = false;     // own org.freedesktop.Notifications
  bool inhibit = false;           // the portal's Inhibit (on org.freedesktop.portal.Desktop)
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

  struct State;

 private:
  std::unique_ptr<State> state_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool ready_ = false;
};

}  // namespace kiln::testing
