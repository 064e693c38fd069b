// Address space held back for a library that does not survive running out
// of memory.
//
// This program's own allocations end in one message when memory runs out,
// but a library that does not check what malloc returns crashes instead.
// Holding a reserve from the start of the job, and giving it back just
// before the library runs, leaves the library that much room under any
// limit on the address space: the job's own work fails first, cleanly.
#pragma once

#include <sys/mman.h>

#include <cstddef>

namespace tavok {

class MemoryReserve {
 public:
  // Holds `bytes`, or under a tight limit the largest half, quarter, ...
  // of it down to 1/16 that can be had.
  explicit MemoryReserve(std::size_t bytes) {
    for (std::size_t size = bytes; size >= bytes / 16 && size > 0; size /= 2) {
      // Address space only: the pages are never touched.
      void* p =
          ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p != MAP_FAILED) {
        base_ = p;
        size_ = size;
        return;
      }
    }
  }
  ~MemoryReserve() { release(); }
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  // False when even the reserve could not be had.
  bool held() const { return base_ != nullptr; }

  void release() {
    if (base_) ::munmap(base_, size_);
    base_ = nullptr;
  }

 private:
  void* base_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tavok
