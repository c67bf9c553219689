// libcurl's functions as the program calls them. On Linux libcurl is loaded when the first request is
// made (the update check's or the build's, both on background tasks), not at start-up: it brings some
// thirty libraries of its own (TLS, Kerberos, LDAP, SSH) that the first frame does not need. On Windows
// it is linked into the program.
#pragma once

#include <curl/curl.h>

#include <string>

namespace kiln::fetch {

struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
};

// libcurl, loaded and initialised once (from any thread) and kept until the process ends; nullptr when
// it cannot be loaded, with the loader's words in *why.
const CurlApi* curl(std::string* why = nullptr);

}  // namespace kiln::fetch
