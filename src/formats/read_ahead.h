// Reads a ByteSource on a second thread, a few chunks ahead of its consumer,
// so that inflating a ZIP member (and checking its CRC) overlaps with
// parsing what came before. The chunks live in a small ring of fixed
// buffers: memory stays flat however large the member is.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "formats/byte_source.h"

namespace tavok {

// Whether reading ahead can pay: more than one processor is available to
// this process. On one processor the second thread would only add
// switching, so sources are read inline there.
bool read_ahead_pays();

class ReadAhead final : public ByteSource {
 public:
  // Starts reading `inner` at once; it must not be read by anyone else
  // until this object is destroyed.
  explicit ReadAhead(ByteSource& inner);
  // Stops the reading thread (after the chunk it is filling) and joins it.
  ~ReadAhead() override;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The inner source's bytes in order, then its end or its error, at the
  // same point of the data as reading it inline would give them.
  Result<std::size_t> read(char* dst, std::size_t n) override;

  static constexpr std::size_t kChunk = 256 * 1024;
  static constexpr std::size_t kChunks = 4;

 private:
  struct Slot {
    std::unique_ptr<char[]> data{new char[kChunk]};
    std::size_t size = 0;
    bool last = false;  // the inner source ended (or failed) after this chunk
    std::string error;  // its failure, reported once the data is read
  };
  void fill();  // the reading thread

  ByteSource& inner_;
  Slot slots_[kChunks];
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;  // slots filled and not yet released (guarded)
  bool stop_ = false;       // the consumer is gone (guarded)
  // The consumer's side, touched only by the consumer thread.
  std::size_t head_ = 0;  // slot being read
  std::size_t at_ = 0;    // bytes of it already handed out
  bool holding_ = false;  // head_ has been waited for and is being read
  bool done_ = false;
  std::string failed_;
  std::thread thread_;
};

}  // namespace tavok
