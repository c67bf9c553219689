/*
 * Points the CurlApi table at the linked libcurl functions and initialises the library on first
 * use; the result is never null.
 */
#include <mutex>

#include "fetch/curl_api.h"

namespace kiln::fetch {

const CurlApi* curl(std::string*) {
  // Initialisers are matched by position and must follow CurlApi's member order.
  static const CurlApi api{&curl_global_init,      &curl_easy_init,           &curl_easy_cleanup,
                           &curl_easy_setopt,      &curl_easy_getinfo,        &curl_easy_perform,
                           &curl_easy_strerror,    &curl_multi_init,          &curl_multi_cleanup,
                           &curl_multi_add_handle, &curl_multi_remove_handle, &curl_multi_perform,
                           &curl_multi_poll,       &curl_multi_info_read};
  static std::once_flag once;
  // Concurrent first callers wait here until initialisation has finished.
  std::call_once(once, [] { api.global_init(CURL_GLOBAL_DEFAULT); });
  return &api;
}

}  // namespace kiln::fetch
