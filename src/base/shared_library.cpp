#include "base/shared_library.h"

#include <dlfcn.h>

namespace tavok {

LibraryLoader::LibraryLoader(const char* soname, std::string_view what)
    : soname_(soname), what_(what) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    open_error_ = why ? why : soname;
  }
}

LibraryLoader::~LibraryLoader() {
  if (handle_ && !kept_) dlclose(handle_);
}

void* LibraryLoader::lookup(const char* name) {
  if (!handle_) return nullptr;
  void* sym = dlsym(handle_, name);
  if (!sym && missing_.empty()) missing_ = name;
  return sym;
}

Result<void> LibraryLoader::finish() {
  if (!handle_) return fail(what_ + " could not be loaded: " + open_error_);
  if (!missing_.empty()) return fail(what_ + " " + soname_ + " has no function " + missing_);
  kept_ = true;
  return {};
}

}  // namespace tavok
