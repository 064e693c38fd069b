// Replacing a user's file so that nothing is lost, mixed or exposed.
//
// The new content is written into a private directory that this run creates
// beside the destination (mode 0700, named ".tavok-" and 12 random
// lower-case letters and digits), under the destination's own file name, and
// put in place by one rename once it is complete and flushed. So
//   - nothing that another user placed beside the target is ever opened:
//     the directory is created fresh and the file inside it exclusively;
//   - two overlapping saves of one target each have their own directory,
//     and the last rename wins with a complete file;
//   - a writer library's scratch files can live in the same directory, on
//     the target's own file system;
//   - a leftover of a run killed outright (SIGKILL) is recognisable by that
//     name and never in a later save's way.
// A symbolic link as the destination is followed to the file it finally
// names (a dangling one to where the file would be), so the link stays a
// link; but only a link that the saving user, root or the owner of its
// directory made (another user's link is refused with EACCES). The new
// file takes the old file's permission bits, and its owner and group where
// the process may set them.
#pragma once

#include <string>
#include <string_view>

namespace tavok {

// Why a replacement could not go ahead, or failed on the way.
struct ReplaceError {
  enum class Stage {
    Refused,  // the existing destination may not be written by this user
    Special,  // the destination is a device, FIFO or socket, which a rename
              // would replace with a plain file
    Create,   // the private directory or the new file could not be made
    Write,    // flushing or finishing the new file failed
    Rename,   // the rename over the destination failed
  };
  Stage stage;
  std::string text;  // "<strerror> (os error N)", or kNulInPathText
};

// One replacement at a time per process: the signal clean-up knows of one.
class SafeReplace {
 public:
  // Starts replacing `path`. Nothing is created when it fails.
  static SafeReplace begin(std::string_view path);

  SafeReplace(SafeReplace&& other) noexcept;
  SafeReplace& operator=(SafeReplace&&) = delete;
  SafeReplace(const SafeReplace&) = delete;
  ~SafeReplace();  // removes what is left of an unfinished replacement

  bool ok() const { return error_.text.empty(); }
  const ReplaceError& error() const { return error_; }

  // Where to write the new content (a file that exists, empty, mode 0600),
  // and the private directory that holds it, for scratch files.
  const std::string& file_path() const { return file_path_; }
  const std::string& directory() const { return dir_path_; }
  // The file that the rename replaces: `path` with its links followed.
  const std::string& destination() const { return destination_; }
  // The new file, open for reading and writing.
  int fd() const { return fd_; }

  // Starts writing the new file's data to the disk without waiting, so that
  // the flush in commit finds little left to do when other work (reading
  // the file back) comes in between.
  void start_flush();

  // Flushes the new file, gives it the old file's permissions and owner,
  // renames it over the destination and flushes the directory. When the
  // rename fails and `keep_on_failed_rename` is set, the complete file stays
  // in its private directory for the user to recover; otherwise it is
  // removed like on every other failure.
  bool commit(bool keep_on_failed_rename);

 private:
  SafeReplace() = default;
  // The phases of begin, in order: false, with the error set, when one fails.
  bool resolve_destination(std::string_view path);
  bool inspect_destination();
  bool open_parent(std::string& parent_dir);
  bool make_private_directory();
  bool create_file(const std::string& parent_dir);
  bool fail(ReplaceError::Stage stage, int err);
  void remove_all();

  ReplaceError error_{ReplaceError::Stage::Create, {}};
  std::string destination_;
  std::string dir_path_;
  std::string file_path_;
  std::string private_name_;  // the directory's name in the destination's directory
  std::string file_name_;     // the new file's name inside it
  int parent_fd_ = -1;
  int private_fd_ = -1;
  int fd_ = -1;
  bool had_old_ = false;
  unsigned old_mode_ = 0;
  unsigned old_uid_ = 0;
  unsigned old_gid_ = 0;
  bool active_ = false;  // the directory exists and is ours to remove
};

// The file name pattern of the private directories, for documentation and
// for tests that look for leftovers: ".tavok-" and 12 of [a-z0-9].
inline constexpr std::string_view kSafeReplacePrefix = ".tavok-";
inline constexpr std::size_t kSafeReplaceRandomChars = 12;

}  // namespace tavok
