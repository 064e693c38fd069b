// Mapping the pages of a buffer just before it is written.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace tavok {

// Maps the whole pages under [data, data + size), writable, in one call:
// taking their first-touch faults one at a time costs about as much again.
// The pages must belong to the caller's memory, up to the page boundary
// after the range (a mapping ends on one). Where the kernel lacks the
// call, nothing happens and the pages fault as before.
inline void prefault_pages(const void* data, std::size_t size) {
  constexpr std::uintptr_t kPage = 4096;
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t from = begin & ~(kPage - 1);
  std::uintptr_t to = (begin + size + kPage - 1) & ~(kPage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace tavok
