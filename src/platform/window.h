// The window loop: the frame operations of the application record driven 30 times a second, either in a
// real SDL window or headless (no display at all) for the screenshot tour.
#pragma once

#include <functional>
#include <string>

#include "app/app.h"
#include "platform/pacer.h"
#include "platform/window_scale.h"
#include "sys/error.h"

namespace kiln::platform {

// Opens the 900 by 580 window (times the scale factor, fixed size, closing handled by the program) and
// runs until Update ends the loop; afterFirstFrame, when given, runs once on the frame thread right after
// the first frame is shown. Fails with the window library's error.
Error runWindow(app::App& a, const std::string& title, const std::function<void()>& afterFirstFrame = {});

// The screenshot tour's own loop, with no display: Layout at the scale KILN_SCALE gives (default 1),
// Update, the tour's scene, one Draw into an image surface, the tour's capture, paced at 30 ticks a
// second. Ends when Update ends the loop (the tour sets `quitting` when it is done).
Error runTour(app::App& a);

}  // namespace kiln::platform
