// Telling a user who looks at another window that a long job has ended, and showing the job's progress
// where the system has a place for it. Linux: a desktop notification and the dock's launcher entry on the
// session bus (sd-bus, in the _posix files only). Windows: the window's taskbar button flashes and carries
// a progress bar.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sys/error.h"

namespace kiln::sys {

// Who a notification comes from: the program's name as users know it, the name of its icon in the
// desktop's icon theme and of its desktop entry, and the icon's own pixels (straight RGBA, iconSize
// square) for a desktop whose theme has no such icon.
struct Sender {
  std::string app;
  std::string iconName;
  int iconSize = 0;
  std::vector<uint8_t> iconRGBA;
};

// One per window, used on the frame thread only.
class Attention {
 public:
  // window: the native window (an HWND on Windows; not used elsewhere).
  Attention(void* window, Sender sender);
  ~Attention();
  Attention(const Attention&) = delete;
  Attention& operator=(const Attention&) = delete;

  // Linux: sends a desktop notification with this summary from a background task, so that a slow or
  // missing notification service never holds up a frame; a failure is silent. Windows: flashes the
  // taskbar button until the window comes to the front.
  void notify(const std::string& summary);
  // The progress of a job, step of steps: Windows: the taskbar button's progress bar, moving without a
  // value while steps is 0; Linux: the fraction on the dock's entry of the sender's desktop entry (0
  // while steps is 0), sent from a background task. Not running removes it. Returns at once.
  void progress(bool running, int64_t step, int64_t steps);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The notification itself (not on Windows), blocking: org.freedesktop.Notifications.Notify on the
// session bus with sender's name and icon, the summary and no body. Gives the service's id for it.
// Errors: "no session bus: ...", "sending the notification: ..." with the service's reason.
Result<uint32_t> sendNotification(const Sender& from, const std::string& summary);

}  // namespace kiln::sys
