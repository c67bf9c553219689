// Which release pages the header's update notice may hand to the system's default handler.
#pragma once

#include <string_view>

namespace kiln::app {

// True for an address on the code host's own web host (web, the web base: same scheme, host and port)
// that is https, or plain http on the loopback machine (as a test code host uses). Addresses with a
// user part ("https://codehost@elsewhere/"), white space or control characters are refused.
bool releasePageAllowed(std::string_view url, std::string_view web);

}  // namespace kiln::app
