// Small file-system helpers that any job may use: writing a whole buffer,
// creating a directory with its missing ancestors, replacing a whole file
// safely.
#pragma once

#include <functional>
#include <string_view>

#include "base/result.h"

namespace tavok {

// Writes all of `data` to `fd`, resuming after short writes and signals. A
// write that makes no progress fails with "failed to write whole buffer";
// otherwise the error is "<strerror> (os error N)".
Result<void> write_all(int fd, std::string_view data);

// Creates `dir` and every missing ancestor, outermost first, each with mode
// 0777 under the process's umask. An existing directory is accepted; an
// ancestor that exists as something else fails. The empty text does nothing.
// The error is the failing step's description ("<strerror> (os error N)", or
// kNulInPathText for a path holding NUL).
Result<void> create_directories(std::string_view dir);

// Replaces the file at `path` with `data` through SafeReplace (a new file
// beside it, flushed, given the old permissions, renamed over it), so that a
// failure leaves the old file as it was. A write that makes no progress
// fails with "failed to write whole buffer". A device or FIFO at `path`
// (/dev/null, say) cannot be replaced by a rename: it is opened without
// blocking and written in place. The error is the failing step's
// description ("<strerror> (os error N)", or kNulInPathText).
Result<void> replace_whole_file(std::string_view path, std::string_view data);

// The same, with the content written by `write_content` to the descriptor
// it is given, in as many pieces as it likes (with write_all), so that a
// large content need not be held whole. Its failure is the replacement's.
Result<void> replace_whole_file_with(std::string_view path,
                                     const std::function<Result<void>(int fd)>& write_content);

// True when both paths name one existing file (same device and inode, links
// followed).
bool same_file(std::string_view a, std::string_view b);

}  // namespace tavok
