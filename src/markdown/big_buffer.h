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

// The whole pages that lie inside bytes [begin, end) of `data`.
struct PageRange {
  std::uintptr_t from = 0, to = 0;
  bool empty() const { return to <= from; }
};
inline PageRange whole_pages(const void* data, std::size_t begin, std::size_t end) {
  auto base = reinterpret_cast<std::uintptr_t>(data);
  if (end <= begin) return {};
  return {(base + begin + kPage - 1) & ~(kPage - 1), (base + end) & ~(kPage - 1)};
}

// Returns pages to the system; they read as zeros if they are read again.
inline void give_back(PageRange r) {
  if (!r.empty()) ::madvise(reinterpret_cast<void*>(r.from), r.to - r.from, MADV_DONTNEED);
}

// Gives back the whole pages of bytes [begin, end) of a buffer of
// `capacity` bytes from big_buffer_allocate, which is never read there
// again. Small buffers are left alone.
inline void big_buffer_release(void* data, std::size_t capacity, std::size_t begin,
                               std::size_t end) {
  if (capacity >= kBigBufferThreshold) give_back(whole_pages(data, begin, end));
}

// Pages that the tree's arrays are done with, handed to the output, which
// is written while they are given back and is about as large: a page moved
// into the output's next stretch (mremap) costs the kernel a fraction of a
// fresh one, which it must clear. The pool holds pages only from a call of
// Tree::release_before to the next PrefaultAhead::cover, between which the
// arrays cannot move; what the output does not take is given back to the
// system as before.
class PagePool {
 public:
  PagePool() = default;
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;
  ~PagePool() { drop_all(); }

  // Takes the whole pages of bytes [begin, end) of a buffer of `capacity`
  // bytes from big_buffer_allocate, which is never read there again (the
  // pages read as zeros if it is). Small buffers are left alone.
  void give(void* data, std::size_t capacity, std::size_t begin, std::size_t end) {
    if (capacity < kBigBufferThreshold) return;
    PageRange r = whole_pages(data, begin, end);
    if (r.empty()) return;
    if (count_ == kRanges || refused_) return give_back(r);
    held_[count_++] = r;
  }

  bool empty() const { return count_ == 0; }

  // Moves held pages to the start of [to, to + size), both page-aligned:
  // whole pages inside a buffer of the caller's that hold nothing yet.
  // Returns the bytes placed; what the space had no room for is given back.
  std::size_t place(std::uintptr_t to, std::size_t size) {
    std::size_t done = 0;
    for (std::size_t i = 0; i < count_ && done < size && !refused_; ++i) {
      PageRange& r = held_[i];
      std::size_t len = std::min<std::size_t>(r.to - r.from, size - done);
      // The array the pages leave stays mapped, reading as zeros
      // (MREMAP_DONTUNMAP: Linux 5.7 on).
      void* at = reinterpret_cast<void*>(to + done);
      if (::mremap(reinterpret_cast<void*>(r.from), len, len,
                   MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, at) == MAP_FAILED) {
        // A kernel that refuses may have unmapped the destination first:
        // fresh pages there, and fresh pages from here on.
        refused_ = true;
        if (::mmap(at, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) == MAP_FAILED) {
          throw std::bad_alloc();
        }
        break;
      }
      r.from += len;
      done += len;
    }
    drop_all();
    return done;
  }

  void drop_all() {
    for (std::size_t i = 0; i < count_; ++i) give_back(held_[i]);
    count_ = 0;
  }

 private:
  static constexpr std::size_t kRanges = 8;
  PageRange held_[kRanges];
  std::size_t count_ = 0;
  bool refused_ = false;
};

// Maps the pages of a growing buffer a step ahead of its writes, one call
// per step (see prefault_pages). Only large buffers.
class PrefaultAhead {
 public:
  static constexpr std::size_t kStep = std::size_t{1} << 20;

  // Bytes [0, used) of the buffer `data` of `capacity` bytes are written.
  // The pages of `pool` are placed next, and the pool emptied.
  void cover(const void* data, std::size_t capacity, std::size_t used, PagePool* pool = nullptr) {
    if (used + kStep / 2 >= ready_ || data != data_) advance(data, capacity, used);
    if (pool != nullptr && !pool->empty()) take(data, capacity, *pool);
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

  // Whole pages past all that is mapped (so past everything written, a
  // string's terminating NUL included) and inside the buffer.
  void take(const void* data, std::size_t capacity, PagePool& pool) {
    if (ready_ == SIZE_MAX || capacity < kBigBufferThreshold) return pool.drop_all();
    PageRange room = whole_pages(data, ready_ + 1, capacity);
    if (room.empty()) return pool.drop_all();
    std::size_t placed = pool.place(room.from, room.to - room.from);
    if (placed > 0) ready_ = room.from + placed - reinterpret_cast<std::uintptr_t>(data);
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
