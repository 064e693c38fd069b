#include "base/os_error.h"

#include <cstring>

namespace tavok {

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r returns the text it chose (possibly a static string).
  const char* text = strerror_r(err, buf, sizeof buf);
  std::string out(text);
  out += " (os error ";
  out += std::to_string(err);
  out += ')';
  return out;
}

Failure io_failure(std::string_view description) {
  std::string m = "I/O error: ";
  m += description;
  return fail(FailureKind::Io, std::move(m));
}

}  // namespace tavok
