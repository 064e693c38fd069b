#include "base/stdin_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"
#include "base/prefault.h"
#include "base/utf8.h"

namespace tavok {

Result<std::string> read_stdin_text() {
  std::string data;
  // A file on standard input: its size is known, so the text grows once.
  struct stat st;
  if (::fstat(0, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(static_cast<std::size_t>(st.st_size) + 1);
    // Written whole, so its pages are mapped in one go.
    if (data.capacity() >= (std::size_t{1} << 20)) prefault_pages(data.data(), data.capacity());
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
