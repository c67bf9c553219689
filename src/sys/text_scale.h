// The system's text size setting ("Text size" on Windows, the desktop's text scaling factor on Linux),
// which the window applies on top of the display's scale.
#pragma once

namespace kiln::sys {

// The setting as a factor, 1 where the system has none or it cannot be read (a blocking read: at
// start-up, before the window loop). Windows: HKCU\Software\Microsoft\Accessibility TextScaleFactor,
// a percentage; Linux: org.gnome.desktop.interface text-scaling-factor through the settings portal.
double systemTextScale();

// A read factor made safe: 1 to 2.25 (the range Windows offers), 1 for a value that is not a number.
double textScaleWithin(double v);

}  // namespace kiln::sys
