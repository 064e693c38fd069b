// An allocator for the few large arrays of one parse (block nodes, block
// data, the content arena): large requests are mapped directly, so that
// reserving room for the largest text costs nothing until it is used, and
// so that the part of an array that the renderer has passed can be given
// back while it writes the rest.
//
// The pages are ordinary ones. Transparent huge pages save page faults, but
// the kernel clears each one whole when it is first touched, and for arrays
// sized from the text that clearing was most of the run time.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "base/prefault.h"

namespace tavok::md {

inline constexpr std::size_t kBigBufferThreshold = std::size_t{1} << 20;
inline constexpr std::size_t kPage = 4096;

inline std::size_t big_buffer_size(std::size_t bytes) {
  return (bytes + kPage - 1) & ~(kPage - 1);
}

inline void* big_buffer_allocate(std::size_t bytes) {
  if (bytes < kBigBufferThreshold) {
    void* p = std::malloc(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  void* p = ::mmap(nullptr, big_buffer_size(bytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

inline void big_buffer_free(void* p, std::size_t bytes) {
  if (p == nullptr) return;
  if (bytes < kBigBufferThreshold) {
    std::free(p);
    return;
  }
  ::munmap(p, big_buffer_size(bytes));
}

// Gives back the whole pages of bytes [begin, end) of a buffer of
// `capacity` bytes from big_buffer_allocate, which is never read there
// again (the pages read as zeros if it is). Small buffers are left alone.
inline void big_buffer_release(void* data, std::size_t capacity, std::size_t begin,
                               std::size_t end) {
  if (capacity < kBigBufferThreshold || end <= begin) return;
  auto base = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t from = (base + begin + kPage - 1) & ~(kPage - 1);
  std::uintptr_t to = (base + end) & ~(kPage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

// Maps the pages of a growing buffer a step ahead of its writes, one call
// per step (see prefault_pages). Only large buffers.
class PrefaultAhead {
 public:
  static constexpr std::size_t kStep = std::size_t{1} << 20;

  // Bytes [0, used) of the buffer `data` of `capacity` bytes are written.
  void cover(const void* data, std::size_t capacity, std::size_t used) {
    if (used + kStep / 2 >= ready_ || data != data_) advance(data, capacity, used);
  }

 private:
  const void* data_ = nullptr;
  std::size_t ready_ = 0;  // bytes mapped ahead

  void advance(const void* data, std::size_t capacity, std::size_t used) {
    if (data != data_) {
      data_ = data;
      ready_ = used;
    }
    std::size_t to = std::min(capacity, used + kStep);
    if (capacity < kBigBufferThreshold || to <= ready_) {
      ready_ = SIZE_MAX;  // nothing more to map in this buffer
      return;
    }
    prefault_pages(static_cast<const char*>(data) + ready_, to - ready_);
    ready_ = to;
  }
};

template <class T>
struct BigBufferAllocator {
  using value_type = T;
  BigBufferAllocator() = default;
  template <class U>
  BigBufferAllocator(const BigBufferAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(big_buffer_allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { big_buffer_free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const BigBufferAllocator<U>&) const {
    return true;
  }
};

}  // namespace tavok::md
