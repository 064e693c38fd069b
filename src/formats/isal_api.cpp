/*
 * Binds the inflate functions at run time and hands out one shared table of them, or null, in
 * which case the caller falls back to zlib.
 */
#include "formats/isal_api.h"

#include <atomic>
#include <string>

#include "base/shared_library.h"

namespace tavok {

namespace {

// The versioned name: the library's interface changes between major versions.
constexpr const char* kLibraryName = "libisal.so.2";

std::atomic<bool> isal_enabled{true};

}  // namespace

Result<IsalApi> load_isal(const char* soname) {
  LibraryLoader lib(soname, "the inflate library");
  IsalApi api{};
  lib.bind("isal_inflate_init", api.isal_inflate_init);
  lib.bind("isal_inflate", api.isal_inflate);
  lib.bind("crc32_gzip_refl", api.crc32_gzip_refl);
  if (auto loaded = lib.finish(); !loaded) return loaded.failure();
  return api;
}

const IsalApi* isal_api() {
  // Tested before the static below, so a switched-off library is never loaded by this call.
  if (!isal_enabled.load(std::memory_order_relaxed)) return nullptr;
  // Initialised once, even with several threads calling; a failed load is kept too and not
  // retried.
  static const Result<IsalApi> loaded = load_isal(kLibraryName);
  return loaded ? &loaded.value() : nullptr;
}

void use_isal(bool enabled) {
  isal_enabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace tavok
