// The window loop: the frame operations of the application record driven 30 times a second, either in a
// real SDL window or headless (no display at all) for the screenshot tour.
#pragma once

#include <functional>
#include <string>

#include "app/app.h"
#include "platform/pacer.h"
#include "sys/error.h"

namespace kiln::platform {

inline constexpr int designWidth = 900, designHeight = 580;

// Opens the 900 by 580 window (times the scale factor, fixed size, closing handled by the program) and
// runs until Update ends the loop; afterFirstFrame, when given, runs once on the frame thread right after
// the first frame is shown. Fails with the window library's error.
Error runWindow(app::App& a, const std::string& title, const std::function<void()>& afterFirstFrame = {});

// The screenshot tour's own loop, with no display: Layout at the scale KILN_SCALE gives (default 1),
// Update, the tour's scene, one Draw into an image surface, the tour's capture, paced at 30 ticks a
// second. Ends when Update ends the loop (the tour sets `quitting` when it is done).
Error runTour(app::App& a);

// The window's scale: the display's times the system's text size, but no larger than lets the 900 by
// 580 design fit the usable area (device pixels), and never below the display's own.
double scaleWithText(double display, double text, double usableWidth, double usableHeight);

// The scale factor an X11 resource database text gives: Xft.dpi / 96, or 1 when it has none.
double scaleFromResources(const std::string& resources);

// The largest scale up to k at which the 900 by 580 window fits a usable area of usableWidth by
// usableHeight device pixels (never below 1, where the window is as small as it gets); k when the area
// is not known (a size of 0).
double fittingScale(double k, int usableWidth, int usableHeight);

}  // namespace kiln::platform
