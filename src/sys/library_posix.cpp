/*
 * Loads the library on construction and looks names up in it, keeping the first failure only.
 */
#include "sys/library.h"

#include <dlfcn.h>

namespace kiln::sys {

LibraryBinder::LibraryBinder(const char* soname) : soname_(soname) {
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = ::dlerror();
    failure_ = e ? e : soname_ + " cannot be loaded";
  }
}

void* LibraryBinder::symbol(const char* name) {
  // glibc's dlsym would take a null handle for a search of the whole program.
  if (!handle_) return nullptr;
  void* fn = ::dlsym(handle_, name);
  if (!fn && failure_.empty()) failure_ = soname_ + " has no " + name;
  return fn;
}

}  // namespace kiln::sys
