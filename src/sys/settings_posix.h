// The desktop's settings through the settings portal (org.freedesktop.portal.Settings on the session
// bus), which answers for GNOME's and other desktops' settings, also inside a sandbox. Not on Windows.
#pragma once

#include <systemd/sd-bus.h>

#include <optional>

namespace kiln::sys {

// One setting (group "org.gnome.desktop.interface", key "enable-animations"), blocking for the call:
// ReadOne, else Read where the portal is older than ReadOne. nullopt when there is no portal, it does not
// know the setting, or its value is of another type.
std::optional<bool> settingFlag(sd_bus* bus, const char* group, const char* key);
std::optional<double> settingNumber(sd_bus* bus, const char* group, const char* key);

// Reads the value of basic type `type` ('b' into an int, 'd' into a double) at m's read position, inside
// the variants around it: Read wraps a value in two, ReadOne and the SettingChanged signal in one. False
// when the value there is of another type.
bool readSettingValue(sd_bus_message* m, char type, void* out);

}  // namespace kiln::sys
