#include <dlfcn.h>

#include <mutex>

#include "fetch/curl_api.h"

namespace kiln::fetch {

const CurlApi* curl(std::string* why) {
  static CurlApi api;
  static std::string failure;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] {
    // The library the program was built against (its soname), never unloaded.
    void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = ::dlerror();
      failure = e ? e : "libcurl.so.4 cannot be loaded";
      return;
    }
    bool all = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      if (!fn && all) {
        all = false;
        failure = std::string("libcurl.so.4 has no ") + name;
      }
    };
    bind(api.global_init, "curl_global_init");
    bind(api.easy_init, "curl_easy_init");
    bind(api.easy_cleanup, "curl_easy_cleanup");
    bind(api.easy_setopt, "curl_easy_setopt");
    bind(api.easy_getinfo, "curl_easy_getinfo");
    bind(api.easy_perform, "curl_easy_perform");
    bind(api.easy_strerror, "curl_easy_strerror");
    bind(api.multi_init, "curl_multi_init");
    bind(api.multi_cleanup, "curl_multi_cleanup");
    bind(api.multi_add_handle, "curl_multi_add_handle");
    bind(api.multi_remove_handle, "curl_multi_remove_handle");
    bind(api.multi_perform, "curl_multi_perform");
    bind(api.multi_poll, "curl_multi_poll");
    bind(api.multi_info_read, "curl_multi_info_read");
    if (!all) return;
    api.global_init(CURL_GLOBAL_DEFAULT);
    loaded = true;
  });
  if (!loaded && why) *why = failure;
  return loaded ? &api : nullptr;
}

}  // namespace kiln::fetch
