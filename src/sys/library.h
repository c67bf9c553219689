// A shared library loaded at its first use rather than at start-up, for the libraries whose own
// dependencies the first frame does not need. Loaded once, never unloaded. POSIX only: on Windows the
// program links everything in.
#pragma once

#include <mutex>
#include <string>
#include <type_traits>

namespace kiln::sys {

class LibraryBinder {
 public:
  // soname: the library the program was built against, such as "libcurl.so.4".
  explicit LibraryBinder(const char* soname);

  // Points fn at the library's function name; the first missing one is the failure.
  template <class Fn>
  void bind(Fn& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<Fn>>(symbol(name));
  }

  // Empty when the library loaded and every bound name was found, else the loader's words.
  const std::string& failure() const { return failure_; }

 private:
  void* symbol(const char* name);

  std::string soname_;
  void* handle_ = nullptr;
  std::string failure_;
};

// The table Api of soname's functions, bound by bindAll(binder, api) the first time any thread asks and
// kept for the process; nullptr when the library or one of its names is missing, with the loader's
// words in *why.
template <class Api, class BindAll>
const Api* loadedOnce(const char* soname, BindAll bindAll, std::string* why) {
  static Api api;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [&] {
    LibraryBinder lib(soname);
    bindAll(lib, api);
    failure = lib.failure();
  });
  if (failure.empty()) return &api;
  if (why) *why = failure;
  return nullptr;
}

}  // namespace kiln::sys
