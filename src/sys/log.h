// The diagnostics log "launcher.log": one line per event, each opened, written and closed by itself.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace kiln::sys {

// <config>/kiln-launcher/launcher.log, or the same under the temporary folder when there is no
// configuration folder. Worked out anew on every call; creates the folder (mode 0777 less the umask)
// when missing.
std::string logPath();

// Appends "<local RFC 3339 time> <message>\n" in one write. A failure drops the line silently.
void note(const std::string& message);

// The local calendar fields of t.
std::tm localTime(std::chrono::system_clock::time_point t);

// Local time in RFC 3339 form with whole seconds and the zone offset ("Z" for UTC).
std::string rfc3339(std::chrono::system_clock::time_point t);

}  // namespace kiln::sys
