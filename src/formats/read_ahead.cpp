#include "formats/read_ahead.h"

#include <sched.h>

#include <cstring>

namespace tavok {

bool read_ahead_pays() {
  static const bool pays = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 1;
    return std::thread::hardware_concurrency() > 1;
  }();
  return pays;
}

ReadAhead::ReadAhead(ByteSource& inner) : inner_(inner), thread_([this] { fill(); }) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::fill() {
  for (std::size_t tail = 0;; tail = (tail + 1) % kChunks) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || filled_ < kChunks; });
      if (stop_) return;
    }
    // The slot is free: the consumer has released it and will not touch it
    // until it is published below.
    Slot& slot = slots_[tail];
    slot.size = 0;
    while (slot.size < kChunk) {
      auto got = inner_.read(slot.data.get() + slot.size, kChunk - slot.size);
      if (!got) {
        slot.error = got.error();
        slot.last = true;
        break;
      }
      if (*got == 0) {
        slot.last = true;
        break;
      }
      slot.size += *got;
    }
    bool last = slot.last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++filled_;
    }
    changed_.notify_all();
    if (last) return;
  }
}

Result<std::size_t> ReadAhead::read(char* dst, std::size_t n) {
  if (!failed_.empty()) return fail(failed_);
  if (done_ || n == 0) return std::size_t{0};
  for (;;) {
    if (!holding_) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return filled_ > 0; });
      holding_ = true;
      at_ = 0;
    }
    Slot& slot = slots_[head_];
    if (at_ < slot.size) {
      std::size_t k = std::min(n, slot.size - at_);
      std::memcpy(dst, slot.data.get() + at_, k);
      at_ += k;
      return k;
    }
    if (slot.last) {
      if (!slot.error.empty()) {
        failed_ = slot.error;
        return fail(failed_);
      }
      done_ = true;
      return std::size_t{0};
    }
    holding_ = false;
    head_ = (head_ + 1) % kChunks;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --filled_;
    }
    changed_.notify_all();
  }
}

}  // namespace tavok
