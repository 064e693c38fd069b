#include "base/stdin_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/os_error.h"
#include "base/prefault.h"
#include "base/utf8.h"

namespace tavok {

namespace {

// Reads to the end of input, appending to `out` without growing it: the
// text goes into blocks of kBlock bytes, which are joined once at the end,
// so a text of unknown size (from a pipe) costs its own size and, for the
// moment of the join, once more; growing one string would keep up to twice
// its size for the whole run.
constexpr std::size_t kBlock = std::size_t{1} << 20;

Result<void> read_blocks(std::string& out) {
  std::vector<std::string> blocks;
  std::string block;
  for (;;) {
    if (block.size() == kBlock || block.capacity() == 0) {
      if (!block.empty()) blocks.push_back(std::move(block));
      block = std::string();
      block.reserve(kBlock);
    }
    char buf[65536];
    std::size_t room = std::min(sizeof buf, kBlock - block.size());
    ssize_t n = ::read(0, buf, room);
    if (n > 0) {
      block.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return fail(os_error_text(errno));
    }
  }
  if (blocks.empty()) {
    out += block;
    return {};
  }
  std::size_t total = out.size() + block.size();
  for (const std::string& b : blocks) total += b.size();
  out.reserve(total);
  for (std::string& b : blocks) {
    out += b;
    std::string().swap(b);
  }
  out += block;
  return {};
}

// Reads to the end of input straight into `out`, which already has room.
Result<void> read_into(std::string& out) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return {};
    } else if (errno != EINTR) {
      return fail(os_error_text(errno));
    }
  }
}

}  // namespace

Result<std::string> read_stdin_text() {
  std::string data;
  // A file on standard input: its size is known, so the text grows once.
  struct stat st;
  Result<void> read;
  if (::fstat(0, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(static_cast<std::size_t>(st.st_size) + 1);
    // Written whole, so its pages are mapped in one go.
    if (data.capacity() >= (std::size_t{1} << 20)) prefault_pages(data.data(), data.capacity());
    read = read_into(data);
  } else {
    read = read_blocks(data);
  }
  if (!read) return fail(read.error());
  if (!utf8_valid(data)) return fail("stream did not contain valid UTF-8");
  return data;
}

}  // namespace tavok
