#include "base/safe_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/os_error.h"
#include "base/path.h"

namespace tavok {

namespace {

// ---------------------------------------------------------------------------
// Clean-up when the run is ended by a signal. The handler may only use
// async-signal-safe calls, so it works from descriptors and a short name
// kept in static storage, never from the strings of the object.

constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t g_armed = 0;
int g_parent_fd = -1;
int g_private_fd = -1;
char g_private_name[32];
struct sigaction g_previous[3];
bool g_installed[3];

// Removes every entry of the directory open as `dfd` (the new file and any
// scratch file a library left there). Reads the entries with getdents64,
// which needs no memory allocation, unlike readdir.
void clear_directory(int dfd) {
  alignas(8) char buf[2048];
  for (int pass = 0; pass < 4; ++pass) {
    if (::lseek(dfd, 0, SEEK_SET) != 0) return;
    bool removed = false;
    for (;;) {
      long n = ::syscall(SYS_getdents64, dfd, buf, sizeof buf);
      if (n <= 0) break;
      for (long off = 0; off < n;) {
        // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
        unsigned short reclen;
        std::memcpy(&reclen, buf + off + 16, sizeof reclen);
        const char* name = buf + off + 19;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
          if (::unlinkat(dfd, name, 0) == 0) removed = true;
        }
        off += reclen;
      }
    }
    if (!removed) return;
  }
}

void on_signal(int sig) {
  if (g_armed) {
    g_armed = 0;
    clear_directory(g_private_fd);
    ::unlinkat(g_parent_fd, g_private_name, AT_REMOVEDIR);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void arm(int parent_fd, int private_fd, const std::string& name) {
  g_parent_fd = parent_fd;
  g_private_fd = private_fd;
  std::memcpy(g_private_name, name.c_str(), name.size() + 1);
  for (int i = 0; i < 3; ++i) {
    g_installed[i] = false;
    struct sigaction old {};
    if (::sigaction(kCleanupSignals[i], nullptr, &old) != 0) continue;
    // A run started with a signal ignored (nohup) keeps ignoring it.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = on_signal;
    sigemptyset(&act.sa_mask);
    for (int s : kCleanupSignals) sigaddset(&act.sa_mask, s);
    if (::sigaction(kCleanupSignals[i], &act, &g_previous[i]) == 0) g_installed[i] = true;
  }
  g_armed = 1;
}

void disarm() {
  g_armed = 0;
  for (int i = 0; i < 3; ++i) {
    if (g_installed[i]) ::sigaction(kCleanupSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
}

// Holds the clean-up signals back while the rename and the bookkeeping after
// it happen, so that a signal never removes the file that was just kept.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// ---------------------------------------------------------------------------

std::string random_name() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kSafeReplaceRandomChars];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's generator, the clock and the process id still
    // differ between runs; creation is exclusive either way.
    unsigned long seed = static_cast<unsigned long>(std::time(nullptr)) * 2654435761u ^
                         static_cast<unsigned long>(::getpid()) ^
                         static_cast<unsigned long>(std::clock());
    for (auto& b : bytes) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      b = static_cast<unsigned char>(seed >> 33);
    }
  }
  std::string name(kSafeReplacePrefix);
  for (unsigned char b : bytes) name += kAlphabet[b % 36];
  return name;
}

// Whether a link may be followed: the rule the kernel's protected_symlinks
// applies in shared directories, everywhere. A link that another user
// planted (in a folder that several may write) must not steer the save onto
// a file of the saver's choosing, such as their own ~/.profile.
bool trusted_link(const std::string& link, const struct stat& st) {
  if (st.st_uid == ::geteuid() || st.st_uid == 0) return true;
  std::string_view parent = path_parent(link);
  struct stat dir;
  return ::stat(parent.empty() ? "." : std::string(parent).c_str(), &dir) == 0 &&
         dir.st_uid == st.st_uid;
}

// `path` with symbolic links followed to the file they finally name; a
// dangling link gives the path it points to. A link that is not trusted
// fails with EACCES.
bool follow_links(std::string path, std::string& out, int& err) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = std::move(path);
      return true;
    }
    if (!trusted_link(path, st)) {
      err = EACCES;
      return false;
    }
    char buf[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
      err = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    std::string link(buf, static_cast<std::size_t>(n));
    if (link.empty()) {
      err = ENOENT;
      return false;
    }
    if (link.front() == '/') {
      path = std::move(link);
    } else {
      std::string_view parent = path_parent(path);
      path = parent.empty() ? link : std::string(parent) + (parent.back() == '/' ? "" : "/") + link;
    }
  }
  err = ELOOP;
  return false;
}

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

int open_directory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that may be written but not listed can still hold the save;
  // it is then only not flushed.
  if (fd < 0 && errno == EACCES) fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

}  // namespace

SafeReplace SafeReplace::begin(std::string_view path) {
  SafeReplace r;
  std::string parent_dir;
  // Each phase sets the error when it fails; nothing is left behind then.
  (void)(r.resolve_destination(path) && r.inspect_destination() && r.open_parent(parent_dir) &&
         r.make_private_directory() && r.create_file(parent_dir));
  return r;
}

// The file that the rename is to replace: `path` with its links followed.
bool SafeReplace::resolve_destination(std::string_view path) {
  if (path_has_nul(path)) {
    error_ = {ReplaceError::Stage::Create, std::string(kNulInPathText)};
    return false;
  }
  if (path.empty()) return fail(ReplaceError::Stage::Create, ENOENT);
  int err = 0;
  if (!follow_links(std::string(path), destination_, err)) {
    return fail(err == EACCES ? ReplaceError::Stage::Refused : ReplaceError::Stage::Create, err);
  }
  return true;
}

// Whether the destination may be replaced, and the old file's permissions
// and owner to hand on.
bool SafeReplace::inspect_destination() {
  struct stat st;
  if (::stat(destination_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      error_ = {ReplaceError::Stage::Special, "not a regular file"};
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      had_old_ = true;
      old_mode_ = st.st_mode & 0777;
      old_uid_ = st.st_uid;
      old_gid_ = st.st_gid;
      // A write-protected file is the user's "do not change this", as careful
      // editors take it, even though the directory would allow the rename.
      if (::faccessat(AT_FDCWD, destination_.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        return fail(ReplaceError::Stage::Refused, EACCES);
      }
    }
  } else if (errno != ENOENT) {
    return fail(ReplaceError::Stage::Create, errno);
  } else if (destination_.back() == '/') {
    // A name that must be a directory cannot become a file.
    return fail(ReplaceError::Stage::Create, EISDIR);
  }
  // An existing directory named with a trailing slash fails the rename as a
  // directory ("Is a directory"), not as a path that has to be one.
  while (destination_.size() > 1 && destination_.back() == '/') destination_.pop_back();
  return true;
}

// The destination's directory, opened; `parent_dir` is its path.
bool SafeReplace::open_parent(std::string& parent_dir) {
  std::string_view parent = path_parent(destination_);
  parent_dir = parent.empty() ? std::string(".") : std::string(parent);
  parent_fd_ = open_directory(parent_dir);
  if (parent_fd_ < 0) return fail(ReplaceError::Stage::Create, errno);
  auto name = path_file_name(destination_);
  file_name_ = name ? std::string(*name) : std::string("new");
  return true;
}

// The private directory, created fresh, checked to be ours, and armed for
// removal on a signal.
bool SafeReplace::make_private_directory() {
  // A signal between creating the directory and arming the clean-up would
  // leave it behind: hold them until then.
  SignalsHeld held;
  // The directory is created with exactly 0700, whatever the umask.
  mode_t mask = ::umask(077);
  int made = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    private_name_ = random_name();
    made = ::mkdirat(parent_fd_, private_name_.c_str(), 0700);
    if (made == 0 || errno != EEXIST) break;
  }
  int mkdir_err = errno;
  ::umask(mask);
  if (made != 0) return fail(ReplaceError::Stage::Create, mkdir_err);
  private_fd_ =
      ::openat(parent_fd_, private_name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat own;
  if (private_fd_ < 0 || ::fstat(private_fd_, &own) != 0 || own.st_uid != ::geteuid() ||
      (own.st_mode & 077) != 0) {
    // Someone swapped the new directory for another one: leave theirs be.
    fail(ReplaceError::Stage::Create, private_fd_ < 0 ? errno : EEXIST);
    if (private_fd_ >= 0) ::close(private_fd_);
    private_fd_ = -1;
    return false;
  }
  active_ = true;
  arm(parent_fd_, private_fd_, private_name_);
  return true;
}

// The new file inside the private directory, and the paths to write it by.
bool SafeReplace::create_file(const std::string& parent_dir) {
  fd_ = ::openat(private_fd_, file_name_.c_str(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    fail(ReplaceError::Stage::Create, errno);
    remove_all();
    return false;
  }
  // Whoever writes by path goes through this process's own descriptor, so
  // that renaming entries of a shared directory cannot redirect the content.
  std::string via_fd = "/proc/self/fd/" + std::to_string(private_fd_);
  dir_path_ = ::access(via_fd.c_str(), W_OK) == 0
                  ? via_fd
                  : parent_dir + (parent_dir.back() == '/' ? "" : "/") + private_name_;
  file_path_ = dir_path_ + "/" + file_name_;
  return true;
}

SafeReplace::SafeReplace(SafeReplace&& o) noexcept
    : error_(std::move(o.error_)),
      destination_(std::move(o.destination_)),
      dir_path_(std::move(o.dir_path_)),
      file_path_(std::move(o.file_path_)),
      private_name_(std::move(o.private_name_)),
      file_name_(std::move(o.file_name_)),
      parent_fd_(std::exchange(o.parent_fd_, -1)),
      private_fd_(std::exchange(o.private_fd_, -1)),
      fd_(std::exchange(o.fd_, -1)),
      had_old_(o.had_old_),
      old_mode_(o.old_mode_),
      old_uid_(o.old_uid_),
      old_gid_(o.old_gid_),
      active_(std::exchange(o.active_, false)) {}

SafeReplace::~SafeReplace() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (active_) remove_all();
  if (private_fd_ >= 0) ::close(private_fd_);
  if (parent_fd_ >= 0) ::close(parent_fd_);
}

bool SafeReplace::fail(ReplaceError::Stage stage, int err) {
  error_ = {stage, os_error_text(err)};
  return false;
}

void SafeReplace::remove_all() {
  SignalsHeld held;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  clear_directory(private_fd_);
  ::unlinkat(parent_fd_, private_name_.c_str(), AT_REMOVEDIR);
  active_ = false;
  disarm();
}

void SafeReplace::start_flush() {
  if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool SafeReplace::commit(bool keep_on_failed_rename) {
  if (!active_) return false;
  mode_t mode = 0666 & ~current_umask();
  if (had_old_) {
    mode = old_mode_;
    struct stat now;
    bool group_kept = true;
    if (::fstat(fd_, &now) == 0 && (now.st_uid != old_uid_ || now.st_gid != old_gid_)) {
      if (::fchown(fd_, old_uid_, old_gid_) != 0 &&
          (now.st_gid == old_gid_ || ::fchown(fd_, static_cast<uid_t>(-1), old_gid_) != 0)) {
        group_kept = now.st_gid == old_gid_;
      }
    }
    // The file's group is not the old one: its members get no more than
    // everyone else had, so that nobody gains access.
    if (!group_kept) mode = (mode & ~070u) | ((mode & 07u) << 3);
  }
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
    fail(ReplaceError::Stage::Write, errno);
    remove_all();
    return false;
  }
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    fail(ReplaceError::Stage::Write, errno);
    remove_all();
    return false;
  }
  SignalsHeld held;
  if (::renameat(private_fd_, file_name_.c_str(), AT_FDCWD, destination_.c_str()) != 0) {
    fail(ReplaceError::Stage::Rename, errno);
    if (keep_on_failed_rename) {
      active_ = false;
      disarm();
    } else {
      remove_all();
    }
    return false;
  }
  // Without this the rename itself may be lost with the power.
  ::fsync(parent_fd_);
  remove_all();
  return true;
}

}  // namespace tavok
