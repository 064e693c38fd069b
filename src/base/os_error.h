// Operating-system error descriptions: "<strerror text> (os error <n>)".
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavok {

// The description of errno value `err`.
std::string os_error_text(int err);

// The description used for a path that holds a NUL byte and so cannot be
// handed to the operating system.
inline constexpr std::string_view kNulInPathText = "file name contained an unexpected NUL byte";

// True when `path` cannot be passed to the OS because it holds a NUL byte.
inline bool path_has_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

// A failed system call while reading a file: "I/O error: <description>",
// of kind Io.
Failure io_failure(std::string_view description);
inline Failure io_failure(int err) {
  return io_failure(os_error_text(err));
}

}  // namespace tavok
