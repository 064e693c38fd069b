#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/os_error.h"
#include "base/path.h"
#include "base/safe_replace.h"

namespace tavok {

namespace {

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir first; only when a component is missing does it climb to the parent,
// create that, and try again, so the outermost missing directory is made
// first. Losing a race to another creator still counts as success.
Result<void> make_tree(std::string_view dir) {
  if (dir.empty()) return {};
  std::string d(dir);
  if (::mkdir(d.c_str(), 0777) == 0) return {};
  int err = errno;
  if (err != ENOENT) {
    if (is_directory(d)) return {};
    return fail(os_error_text(err));
  }
  std::string_view parent = path_parent(dir);
  if (parent.empty() || parent == dir) return fail(os_error_text(err));
  Result<void> up = make_tree(parent);
  if (!up) return up;
  if (::mkdir(d.c_str(), 0777) == 0) return {};
  err = errno;
  if (is_directory(d)) return {};
  return fail(os_error_text(err));
}

}  // namespace

Result<void> create_directories(std::string_view dir) {
  if (path_has_nul(dir)) return fail(std::string(kNulInPathText));
  return make_tree(dir);
}

Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0) {
      return fail("failed to write whole buffer");
    } else if (errno != EINTR) {
      return fail(os_error_text(errno));
    }
  }
  return {};
}

namespace {

// A FIFO without a reader fails at once (ENXIO) instead of hanging.
Result<void> write_in_place(const std::string& path,
                            const std::function<Result<void>(int fd)>& write_content) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(os_error_text(errno));
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  Result<void> outcome = write_content(fd);
  ::close(fd);
  return outcome;
}

}  // namespace

Result<void> replace_whole_file_with(std::string_view path,
                                     const std::function<Result<void>(int fd)>& write_content) {
  SafeReplace replace = SafeReplace::begin(path);
  if (!replace.ok()) {
    if (replace.error().stage == ReplaceError::Stage::Special) {
      return write_in_place(replace.destination(), write_content);
    }
    return fail(replace.error().text);
  }
  if (auto written = write_content(replace.fd()); !written) return written;
  if (!replace.commit(/*keep_on_failed_rename=*/false)) return fail(replace.error().text);
  return {};
}

Result<void> replace_whole_file(std::string_view path, std::string_view data) {
  return replace_whole_file_with(path, [&](int fd) { return write_all(fd, data); });
}

bool same_file(std::string_view a, std::string_view b) {
  if (path_has_nul(a) || path_has_nul(b)) return false;
  struct stat sa, sb;
  return ::stat(std::string(a).c_str(), &sa) == 0 && ::stat(std::string(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace tavok
