#include "sheet_write/workbook_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "base/os_error.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "sheet_write/cell_text.h"
#include "sheet_write/exact_numbers.h"
#include "sheet_write/formula_text.h"
#include "sheet_write/xlsxwriter_api.h"
#include "sheet_write/xml_chars.h"

namespace tavok {

namespace {

constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;
constexpr std::size_t kMaxTextChars = 32767;

constexpr std::string_view kLimitMessage =
    "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).";
constexpr std::string_view kTextLengthMessage =
    "String exceeds Excel's limit of 32,767 characters.";

bool is_formula(const JsonValue& cell) {
  return cell.is_string() && !cell.as_string().empty() && cell.as_string().front() == '=';
}

// Cells that leave the sheet cell empty: nothing is checked for them.
bool is_skipped(const JsonValue& cell) {
  return cell.is_null() || (cell.is_string() && cell.as_string().empty());
}

bool too_long(std::string_view text) {
  // Counting is only needed when the bytes alone could be too many.
  return text.size() > kMaxTextChars && utf8_count_scalars(text) > kMaxTextChars;
}

// The checks that refuse a document before anything is built, in sheet, row
// and column order. Sets `duplicate` to the message for the first sheet
// whose name repeats an earlier one (a failure only reported at save, after
// every early check has passed).
std::optional<std::string> check_book(const Book& book, const std::vector<std::string>& names,
                                      std::string& duplicate) {
  std::unordered_set<std::string> seen;
  for (std::size_t s = 0; s < book.sheets.size(); ++s) {
    const std::string& name = names[s];
    if (name.front() == '\'' || name.back() == '\'') {
      return "Worksheet name '" + name + "' cannot start or end with an apostrophe.";
    }
    std::string lowered = unicode_lowercase(name);
    if (!seen.insert(lowered).second && duplicate.empty()) {
      duplicate = "Worksheet name '" + lowered + "' has already been used in this workbook.";
    }
    const auto& rows = book.sheets[s].rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto& row = rows[r];
      for (std::size_t c = 0; c < row.size(); ++c) {
        const JsonValue& cell = row[c];
        if (is_skipped(cell)) continue;
        if (r >= kMaxRows || c >= kMaxColumns) return std::string(kLimitMessage);
        if (cell.is_string()) {
          if (!is_formula(cell) && too_long(cell.as_string())) {
            return std::string(kTextLengthMessage);
          }
        } else if (cell.is_array() || cell.is_object()) {
          if (too_long(cell_text(cell))) return std::string(kTextLengthMessage);
        }
      }
    }
  }
  return std::nullopt;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The escape that the text at `i` needs in the shared-string table, or
// none. The library writes text there as it stands (only control characters
// become "_xHHHH_"), but a reader decodes every "_xHHHH_" as an escaped
// character, the library's C string would end at a NUL, and U+FFFE and
// U+FFFF are not allowed in XML at all.
std::string_view escape_at(const std::string& text, std::size_t i) {
  switch (text[i]) {
    case '\0':
      return "_x0000_";
    case '_':
      if (i + 6 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) && is_hex(text[i + 3]) &&
          is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_') {
        return "_x005F_";  // the "_" itself; "x0041_" follows as it stands
      }
      return {};
    case '\xEF':
      if (i + 2 < text.size() && text[i + 1] == '\xBF') {
        if (text[i + 2] == '\xBE') return "_xFFFE_";
        if (text[i + 2] == '\xBF') return "_xFFFF_";
      }
      return {};
    default:
      return {};
  }
}

// The text to hand to the library so that the cell reads back exactly:
// `text` itself when nothing needs escaping, otherwise the escaped copy in
// `scratch`.
const char* library_text(const std::string& text, std::string& scratch) {
  std::size_t first = 0;
  while (first < text.size() && escape_at(text, first).empty()) ++first;
  if (first == text.size()) return text.c_str();
  scratch.assign(text, 0, first);
  for (std::size_t i = first; i < text.size(); ++i) {
    std::string_view esc = escape_at(text, i);
    if (esc.empty()) {
      scratch += text[i];
      continue;
    }
    scratch += esc;
    if (esc != "_x005F_" && text[i] != '\0') i += 2;  // the rest of U+FFFE or U+FFFF
  }
  // The library's own length limit counts the stored form; a text that only
  // escaping makes too long is stored unescaped instead.
  if (utf8_count_scalars(scratch) > kMaxTextChars) return text.c_str();
  return scratch.c_str();
}

// The library reports some failures on standard error; the job's only
// message is the one it returns, so that stream is pointed at the null
// device while the library works.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) ::dup2(null_fd, 2);
    if (null_fd >= 0) ::close(null_fd);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

int create_file(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// Books whose cells the library would hold in at most this much memory keep
// its usual mode, which holds every cell until the save and stores texts in
// the shared-string table; larger ones are written row by row as they come
// (texts then stored in the cells themselves), so that memory stays near
// the document's own size and within what is held back for the library.
constexpr std::size_t kHeldCellsBytes = std::size_t{24} << 20;
constexpr std::size_t kHeldBytesPerCell = 180;  // measured: cell, row and table nodes

bool wants_row_by_row(const Book& book) {
  std::size_t held = 0;
  for (const Sheet& sheet : book.sheets) {
    for (const auto& row : sheet.rows) {
      held += row.size() * kHeldBytesPerCell;
      for (const JsonValue& cell : row) {
        if (cell.is_string()) held += 2 * cell.as_string().size();
      }
      if (held > kHeldCellsBytes) return true;
    }
  }
  return false;
}

bool write_all(int fd, const char* data, std::size_t size, int& err) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      err = n < 0 ? errno : EIO;
      return false;
    }
  }
  return true;
}

// Where the library writes the package. Normally an anonymous memory file,
// which this program then copies into the temporary file itself, so that a
// failed write is reported with the system's own error; where memory files
// are not available, the temporary path itself.
struct PackageSink {
  Fd memory;
  std::string library_path;
};

PackageSink package_sink(const std::string& temp_path, PackageRoute route) {
  PackageSink sink;
  int fd = route == PackageRoute::MemoryFile ? ::memfd_create("tavok-xlsx", MFD_CLOEXEC) : -1;
  if (fd >= 0) {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (::access(path.c_str(), W_OK) == 0) {
      sink.memory.reset(fd);
      sink.library_path = std::move(path);
      return sink;
    }
    ::close(fd);
  }
  sink.library_path = temp_path;
  return sink;
}

SaveOutcome copy_package(int from, int to) {
  struct stat st;
  if (::fstat(from, &st) != 0) return SaveOutcome::save_failure(os_error_text(errno));
  std::size_t size = static_cast<std::size_t>(st.st_size);
  if (size == 0) return SaveOutcome::written();
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, from, 0);
  if (data == MAP_FAILED) return SaveOutcome::save_failure(os_error_text(errno));
  int err = 0;
  bool ok = write_all(to, static_cast<const char*>(data), size, err);
  ::munmap(data, size);
  if (!ok) return SaveOutcome::save_failure(os_error_text(err));
  return SaveOutcome::written();
}

class WorkbookBuild {
 public:
  WorkbookBuild(const XlsxWriterApi& api, lxw_workbook* wb) : api_(api), wb_(wb) {}
  ~WorkbookBuild() {
    if (wb_) api_.lxw_workbook_free(wb_);
  }
  WorkbookBuild(const WorkbookBuild&) = delete;
  WorkbookBuild& operator=(const WorkbookBuild&) = delete;

  // The library's message for a refused call.
  std::string message(lxw_error err) const {
    const char* text = api_.lxw_strerror(err);
    return text ? text : "the spreadsheet writer refused the workbook";
  }

  std::optional<std::string> add_sheet(const Sheet& sheet, const std::string& name) {
    lxw_worksheet* ws = api_.workbook_add_worksheet(wb_, name.c_str());
    if (!ws) return message(api_.workbook_validate_sheet_name(wb_, name.c_str()));
    const auto& rows = sheet.rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto& row = rows[r];
      for (std::size_t c = 0; c < row.size(); ++c) {
        lxw_error err =
            write_cell(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), row[c]);
        if (err != LXW_NO_ERROR) return message(err);
      }
    }
    return std::nullopt;
  }

  // Saves and frees the workbook; the library's error, if any.
  lxw_error close() {
    lxw_workbook* wb = wb_;
    wb_ = nullptr;
    return api_.workbook_close(wb);
  }

 private:
  lxw_error write_cell(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const JsonValue& cell) {
    switch (cell.kind()) {
      case JsonValue::Kind::Null:
        return LXW_NO_ERROR;
      case JsonValue::Kind::Boolean:
        return api_.worksheet_write_boolean(ws, r, c, cell.as_bool() ? 1 : 0, nullptr);
      case JsonValue::Kind::Number:
        return api_.worksheet_write_number(ws, r, c, cell.to_double(), nullptr);
      case JsonValue::Kind::String: {
        const std::string& s = cell.as_string();
        if (s.empty()) return LXW_NO_ERROR;
        if (s.front() == '=') return write_formula(ws, r, c, s);
        return api_.worksheet_write_string(ws, r, c, library_text(s, scratch_), nullptr);
      }
      case JsonValue::Kind::Array:
      case JsonValue::Kind::Object: {
        std::string text = cell_text(cell);
        return api_.worksheet_write_string(ws, r, c, library_text(text, scratch_), nullptr);
      }
    }
    return LXW_NO_ERROR;
  }

  lxw_error write_formula(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const std::string& s) {
    StoredFormula f = store_formula(s);
    // The library drops one leading "=" from what it is given, and its
    // dynamic-formula call also one trailing "}": both are added here so
    // that the stored text is exactly `f.text` (a formula may well end in
    // an array constant such as {1,2,3}).
    formula_.assign("=");
    formula_ += f.text;
    if (f.dynamic) {
      if (!f.text.empty() && f.text.back() == '}') formula_ += '}';
      return api_.worksheet_write_dynamic_formula(ws, r, c, formula_.c_str(), nullptr);
    }
    return api_.worksheet_write_formula(ws, r, c, formula_.c_str(), nullptr);
  }

  const XlsxWriterApi& api_;
  lxw_workbook* wb_;
  std::string scratch_;
  std::string formula_;
};

SaveOutcome create_then_fail(const std::string& temp_path, const std::string& message) {
  int fd = create_file(temp_path);
  if (fd < 0) return SaveOutcome::save_failure(os_error_text(errno));
  ::close(fd);
  return SaveOutcome::save_failure(message);
}

}  // namespace

std::string clean_sheet_name(std::string_view name) {
  std::string out;
  std::size_t kept = 0;
  std::size_t pos = 0;
  while (pos < name.size() && kept < 31) {
    std::size_t start = pos;
    char32_t c = utf8_next(name, pos);
    // Characters that the workbook part cannot hold in an attribute, or
    // that readers would turn into blanks, go the same way.
    if (c < 0x20 || is_xml_forbidden(c)) continue;
    switch (c) {
      case '[':
      case ']':
      case ':':
      case '*':
      case '?':
      case '/':
      case '\\':
        continue;
      default:
        out.append(name.substr(start, pos - start));
        ++kept;
    }
  }
  if (out.empty()) return "Sheet";
  return out;
}

std::optional<std::string> workbook_refusal(const Book& book) {
  std::vector<std::string> names;
  names.reserve(book.sheets.size());
  for (const auto& sheet : book.sheets) names.push_back(clean_sheet_name(sheet.name));
  std::string duplicate;
  return check_book(book, names, duplicate);
}

SaveOutcome write_workbook(const Book& book, const std::string& temp_path, PackageRoute route,
                           const std::string& scratch_dir) {
  std::vector<std::string> names;
  names.reserve(book.sheets.size());
  for (const auto& sheet : book.sheets) names.push_back(clean_sheet_name(sheet.name));

  std::string duplicate;
  if (auto refused = check_book(book, names, duplicate)) {
    return SaveOutcome::early_failure(std::move(*refused));
  }
  if (!duplicate.empty()) return create_then_fail(temp_path, duplicate);

  auto api = xlsxwriter_api();
  if (!api) return SaveOutcome::save_failure(api.error());

  QuietStderr quiet;
  PackageSink sink = package_sink(temp_path, route);
  lxw_workbook_options options{};
  // Without a directory of its own the library would put its scratch files
  // wherever TMPDIR says, on another file system that may be full.
  std::string tmpdir = scratch_dir;
  if (!tmpdir.empty()) options.tmpdir = tmpdir.data();
  options.constant_memory = wants_row_by_row(book) ? 1 : 0;
  lxw_workbook* wb = (*api)->workbook_new_opt(sink.library_path.c_str(), &options);
  if (!wb) return SaveOutcome::save_failure(os_error_text(ENOMEM));
  WorkbookBuild build(**api, wb);
  for (std::size_t s = 0; s < book.sheets.size(); ++s) {
    if (auto refused = build.add_sheet(book.sheets[s], names[s])) {
      return SaveOutcome::early_failure(std::move(*refused));
    }
  }

  // Saving: the temporary file is created (or truncated) first, so that a
  // file that cannot be created is reported with the system's error.
  Fd out(create_file(temp_path));
  if (out.get() < 0) return SaveOutcome::save_failure(os_error_text(errno));
  if (sink.memory.get() < 0) out.reset();  // the library writes the path itself
  errno = 0;
  lxw_error err = build.close();
  if (err != LXW_NO_ERROR) {
    int saved = errno;
    if (sink.memory.get() < 0 && saved != 0 &&
        (err == LXW_ERROR_CREATING_XLSX_FILE || err == LXW_ERROR_ZIP_FILE_OPERATION ||
         err == LXW_ERROR_ZIP_FILE_ADD || err == LXW_ERROR_ZIP_CLOSE)) {
      return SaveOutcome::save_failure(os_error_text(saved));
    }
    return SaveOutcome::save_failure(build.message(err));
  }
  if (needs_exact_numbers(book)) {
    // The package is written anew from what the library made, with those
    // numbers in full (from the memory file, or in place).
    auto rewritten = rewrite_exact_numbers(book, sink.library_path, temp_path);
    if (!rewritten) return SaveOutcome::save_failure(rewritten.error());
    if (out.get() >= 0 && ::close(out.release()) != 0) {
      return SaveOutcome::save_failure(os_error_text(errno));
    }
    return SaveOutcome::written();
  }
  if (sink.memory.get() < 0) return SaveOutcome::written();
  SaveOutcome copied = copy_package(sink.memory.get(), out.get());
  if (copied.kind != SaveOutcome::Kind::Written) return copied;
  if (::close(out.release()) != 0) return SaveOutcome::save_failure(os_error_text(errno));
  return SaveOutcome::written();
}

}  // namespace tavok
