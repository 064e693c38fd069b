#include "base/stdin_text.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/os_error.h"
#include "base/utf8.h"

namespace tavok {

namespace {

// Maps the pages of a large buffer that is about to be written whole in one
// call: taking the first-touch faults one at a time costs about as much
// again. Where the kernel lacks the call they fault as before.
void prefault(const char* data, std::size_t size) {
  constexpr std::size_t kPage = 4096;
  if (size < (std::size_t{1} << 20)) return;
  auto from = reinterpret_cast<std::uintptr_t>(data) & ~(kPage - 1);
  auto to = (reinterpret_cast<std::uintptr_t>(data) + size + kPage - 1) & ~(kPage - 1);
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace

Result<std::string> read_stdin_text() {
  std::string data;
  // A file on standard input: its size is known, so the text grows once.
  struct stat st;
  if (::fstat(0, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(static_cast<std::size_t>(st.st_size) + 1);
    prefault(data.data(), data.capacity());
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n > 0) {
      data.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return fail(os_error_text(errno));
    }
  }
  if (!utf8_valid(data)) return fail("stream did not contain valid UTF-8");
  return data;
}

}  // namespace tavok
