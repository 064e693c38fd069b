#include "formats/isal_api.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

namespace tavok {

namespace {

// The versioned name: the library's interface changes between major versions.
constexpr const char* kLibraryName = "libisal.so.2";

std::atomic<bool> isal_enabled{true};

template <class F>
void resolve(void* handle, const char* name, F& slot, std::string& missing) {
  void* sym = dlsym(handle, name);
  if (!sym && missing.empty()) missing = name;
  slot = reinterpret_cast<F>(sym);
}

}  // namespace

Result<IsalApi> load_isal(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return fail(std::string("the inflate library could not be loaded: ") + (why ? why : soname));
  }
  IsalApi api{};
  std::string missing;
  resolve(handle, "isal_inflate_init", api.isal_inflate_init, missing);
  resolve(handle, "isal_inflate", api.isal_inflate, missing);
  resolve(handle, "crc32_gzip_refl", api.crc32_gzip_refl, missing);
  if (!missing.empty()) {
    dlclose(handle);
    return fail(std::string("the inflate library ") + soname + " has no function " + missing);
  }
  // The handle stays open for the rest of the run.
  return api;
}

const IsalApi* isal_api() {
  if (!isal_enabled.load(std::memory_order_relaxed)) return nullptr;
  static const Result<IsalApi> loaded = load_isal(kLibraryName);
  return loaded ? &loaded.value() : nullptr;
}

void use_isal(bool enabled) {
  isal_enabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace tavok
