// Download faults of the code host, one table for both levels: the archive download on its own
// (src/fetch) and a whole build run that meets them (tests/download_faults_test.cpp).
#pragma once

#include <string>
#include <vector>

#include "support/codehost.h"

namespace kiln::testing {

struct DownloadFault {
  std::string what;
  Fault fault;       // on the archive's path
  std::string base;  // the web base to download from instead of the code host ("": the host)
  // The end of the download's error text. When the host answered, the text is "downloading <repo>: "
  // and this; when it could not be reached, the text only ends with this.
  std::string cause;
  bool answered;
};

inline std::vector<DownloadFault> downloadFaults() {
  return {
      {"status 500", Fault{.status = 500}, "", "500 Internal Server Error", true},
      {"status 404", Fault{.status = 404}, "", "404 Not Found", true},
      {"a body shorter than its Content-Length", Fault{.stopAfter = 60}, "", "Transferred a partial file",
       true},
      {"a body that breaks off after a trickle", Fault{.stopAfter = 90, .trickleBytes = 16, .trickleMs = 5}, "",
       "Transferred a partial file", true},
      // Port 9 (discard) has no listener on the loopback interface.
      {"a closed port", Fault{}, "http://127.0.0.1:9/", "Couldn't connect to server", false},
  };
}

}  // namespace kiln::testing
