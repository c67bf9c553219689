// The desktop's own folder chooser through xdg-desktop-portal (org.freedesktop.portal.FileChooser on the
// session bus): GNOME's, KDE's, or the sandbox's. Not on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sys/error.h"

namespace kiln::sys {

// Asks the portal for one folder and blocks until the user has answered; call it from a background
// task. Gives the chosen folder's path, or nullopt when the user cancelled or the request ended without
// an answer. An error means the portal could not be asked at all (no session bus, no portal, one too old
// to choose folders), so the caller may try another dialog: "no desktop portal: ...".
Result<std::optional<std::string>> portalFolder(const std::string& title);

// The local path of a file URI: "file://" with an empty host or "localhost", percent escapes decoded.
// nullopt for another scheme or host, a relative path, a malformed escape or an escaped NUL.
std::optional<std::string> pathFromFileURI(std::string_view uri);

}  // namespace kiln::sys
