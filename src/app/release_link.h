// Which release pages the header's update notice may hand to the system's default handler.
#pragma once

#include <string_view>

namespace kiln::app {

// True for an https:// address with a host, or an http:// address whose host is the loopback machine
// (127.0.0.1, ::1 or localhost, as a test code host uses). Addresses with white space or control
// characters are refused.
bool releasePageAllowed(std::string_view url);

}  // namespace kiln::app
