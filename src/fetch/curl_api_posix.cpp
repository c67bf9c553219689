/*
 * Fills the CurlApi table from the shared library through sys::loadedOnce, which is given the
 * library's name, the binding step and the place for an error text.
 */
#include "fetch/curl_api.h"
#include "sys/library.h"

namespace kiln::fetch {

const CurlApi* curl(std::string* why) {
  return sys::loadedOnce<CurlApi>(
      "libcurl.so.4",
      [](sys::LibraryBinder& lib, CurlApi& api) {
        // Each pointer is looked up by its exported name, so a function added to CurlApi needs a
        // line here as well.
        lib.bind(api.global_init, "curl_global_init");
        lib.bind(api.easy_init, "curl_easy_init");
        lib.bind(api.easy_cleanup, "curl_easy_cleanup");
        lib.bind(api.easy_setopt, "curl_easy_setopt");
        lib.bind(api.easy_getinfo, "curl_easy_getinfo");
        lib.bind(api.easy_perform, "curl_easy_perform");
        lib.bind(api.easy_strerror, "curl_easy_strerror");
        lib.bind(api.multi_init, "curl_multi_init");
        lib.bind(api.multi_cleanup, "curl_multi_cleanup");
        lib.bind(api.multi_add_handle, "curl_multi_add_handle");
        lib.bind(api.multi_remove_handle, "curl_multi_remove_handle");
        lib.bind(api.multi_perform, "curl_multi_perform");
        lib.bind(api.multi_poll, "curl_multi_poll");
        lib.bind(api.multi_info_read, "curl_multi_info_read");
        // This call goes through a pointer bound just above, so it is made only when no lookup has
        // failed.
        if (lib.failure().empty()) api.global_init(CURL_GLOBAL_DEFAULT);
      },
      why);
}

}  // namespace kiln::fetch
