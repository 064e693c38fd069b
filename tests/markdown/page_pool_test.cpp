// The pages that the tree's arrays give back are moved into the output
// buffer ahead of its writes. The output must see exactly the bytes it
// writes, the array must read as zeros where it gave pages, and a kernel
// that refuses the move must leave every range usable.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "markdown/big_buffer.h"

namespace tavok::md {
namespace {

constexpr std::size_t kSize = std::size_t{4} << 20;

struct Buffer {
  char* data = static_cast<char*>(big_buffer_allocate(kSize));
  ~Buffer() { big_buffer_free(data, kSize); }
  std::uintptr_t address(std::size_t at) const {
    return reinterpret_cast<std::uintptr_t>(data + at);
  }
};

bool all_bytes(const char* p, std::size_t n, char c) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != c) return false;
  }
  return true;
}

TEST(PagePool, MovedPagesReadAsZerosWhereTheyLeft) {
  Buffer from, to;
  std::memset(from.data, 'n', kSize);
  std::memset(to.data, 'o', kPage);  // written before the pool's pages
  PagePool pool;
  // An unaligned range gives only its whole pages.
  pool.give(from.data, kSize, 100, 100 + 2 * kPage + 50);
  pool.give(from.data, kSize, 4 * kPage, 8 * kPage);
  std::size_t placed = pool.place(to.address(kPage), 3 * kPage);
  EXPECT_EQ(placed, 3 * kPage);
  EXPECT_TRUE(pool.empty());  // what found no room was given back
  EXPECT_TRUE(all_bytes(to.data, kPage, 'o'));
  // The first range's one whole page, then two of the second.
  EXPECT_TRUE(all_bytes(to.data + kPage, 3 * kPage, 'n'));
  EXPECT_TRUE(all_bytes(from.data + kPage, kPage, 0));
  EXPECT_TRUE(all_bytes(from.data + 4 * kPage, 4 * kPage, 0));
  EXPECT_TRUE(all_bytes(from.data, kPage, 'n'));  // partly outside the range: kept
  EXPECT_TRUE(all_bytes(from.data + 2 * kPage, 2 * kPage, 'n'));
  // Both stay writable memory.
  std::memset(to.data, 'w', kSize);
  std::memset(from.data, 'w', kSize);
}

TEST(PagePool, SmallBuffersAreLeftAlone) {
  std::string small(kBigBufferThreshold / 2, 's');
  PagePool pool;
  pool.give(small.data(), small.size(), 0, small.size());
  EXPECT_TRUE(pool.empty());
  EXPECT_TRUE(all_bytes(small.data(), small.size(), 's'));
}

// The kernel refuses a move whose source is no longer mapped; the
// destination may be unmapped by then, so it must come back as fresh
// memory, and later pages are given back instead of moved.
TEST(PagePool, ARefusedMoveLeavesFreshPages) {
  Buffer to;
  std::memset(to.data, 'o', kSize);
  void* gone = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(gone, MAP_FAILED);
  PagePool pool;
  pool.give(gone, kSize, 0, 2 * kPage);
  ASSERT_EQ(::munmap(gone, kSize), 0);
  EXPECT_EQ(pool.place(to.address(kPage), 2 * kPage), 0u);
  EXPECT_TRUE(pool.empty());
  std::memset(to.data + kPage, 'w', 2 * kPage);  // mapped, whatever it holds
  EXPECT_TRUE(all_bytes(to.data, kPage, 'o'));

  Buffer from;
  std::memset(from.data, 'n', kSize);
  pool.give(from.data, kSize, 0, 2 * kPage);
  EXPECT_TRUE(pool.empty());
  EXPECT_TRUE(all_bytes(from.data, 2 * kPage, 0));
}

// The output's pages ahead of its writes come from the pool, past the
// string's terminating NUL; the string reads as what was appended.
TEST(PagePool, AGrowingStringTakesThePoolsPages) {
  Buffer from;
  std::memset(from.data, 'n', kSize);
  std::string out;
  out.reserve(kSize);
  PrefaultAhead ahead;
  PagePool pool;
  std::string want;
  for (int round = 0; round < 6; ++round) {
    pool.give(from.data, kSize, round * (kSize / 8), (round + 1) * (kSize / 8));
    ahead.cover(out.data(), out.capacity(), out.size(), &pool);
    EXPECT_TRUE(pool.empty());
    std::string piece(kSize / 10 + 7, static_cast<char>('a' + round));
    out += piece;
    want += piece;
    ASSERT_EQ(out.c_str()[out.size()], '\0');
  }
  EXPECT_TRUE(out == want);
}

}  // namespace
}  // namespace tavok::md
