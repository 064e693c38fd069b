// Intel's storage acceleration library (ISA-L), whose raw-deflate decoder and
// CRC-32 are several times faster than zlib's. It ships only as a shared
// library, so it is loaded with dlopen the first time a ZIP member is
// inflated: jobs that read no archive (md, --version) never pay for it.
// When it cannot be loaded, members are inflated with zlib instead.
#pragma once

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include "base/result.h"

namespace tavok {

// The library's functions that the ZIP reader calls.
struct IsalApi {
  decltype(&::isal_inflate_init) isal_inflate_init;
  decltype(&::isal_inflate) isal_inflate;
  // The reflected CRC-32 of ZIP and gzip: the same values as zlib's crc32,
  // chained the same way (the previous CRC is the seed).
  decltype(&::crc32_gzip_refl) crc32_gzip_refl;
};

// The loaded library, loaded on the first call, or nullptr when it cannot be
// loaded (or `use_isal(false)` was called): inflating then goes through zlib.
const IsalApi* isal_api();

// Chooses whether ZIP members are inflated with ISA-L (when it loads) or
// always with zlib. The tool never switches; tests do, to check that both
// engines read every member alike.
void use_isal(bool enabled);

// Loads the library of that name and resolves the functions (each call opens
// it anew; `isal_api` keeps the one it loaded).
Result<IsalApi> load_isal(const char* soname);

}  // namespace tavok
