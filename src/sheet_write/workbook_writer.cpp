#include "sheet_write/workbook_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "base/file.h"
#include "base/os_error.h"
#include "base/unicode.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "formats/ooxml_escape.h"
#include "formats/workbook.h"
#include "sheet_write/exact_numbers.h"
#include "sheet_write/formula_text.h"
#include "sheet_write/xlsxwriter_api.h"
#include "sheet_write/xml_chars.h"

namespace tavok {

namespace {

constexpr std::size_t kMaxTextChars = 32767;

constexpr std::string_view kLimitMessage =
    "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).";
constexpr std::string_view kTextLengthMessage =
    "String exceeds Excel's limit of 32,767 characters.";

bool too_long(std::string_view text) {
  // Counting is only needed when the bytes alone could be too many.
  return text.size() > kMaxTextChars && utf8_count_scalars(text) > kMaxTextChars;
}

// The checks that refuse a document before anything is built, in sheet, row
// and column order.
Result<void> check_book(const Book& book, const std::vector<std::string>& names) {
  for (std::size_t s = 0; s < book.sheets.size(); ++s) {
    const std::string& name = names[s];
    if (name.front() == '\'' || name.back() == '\'') {
      return fail("Worksheet name '" + name + "' cannot start or end with an apostrophe.");
    }
    std::size_t r = 0;
    for (CellRows::Row row : book.sheets[s].rows) {
      std::size_t c = 0;
      for (const GridCell& cell : row) {
        if (!cell.is_empty()) {
          if (r >= kMaxSheetRows || c >= kMaxSheetColumns) return fail(std::string(kLimitMessage));
          // An array's or object's text counts like a string's.
          bool text = cell.kind == GridCell::Kind::Json ||
                      (cell.kind == GridCell::Kind::Text && !cell.is_formula());
          if (text && too_long(cell.text)) return fail(std::string(kTextLengthMessage));
        }
        ++c;
      }
      ++r;
    }
  }
  return {};
}

// The message for the first sheet whose name repeats an earlier one (when
// both are lowered), a failure only reported at save; none when all differ.
std::optional<std::string> duplicate_name(const std::vector<std::string>& names) {
  std::unordered_set<std::string> seen;
  for (const std::string& name : names) {
    std::string lowered = unicode_lowercase(name);
    if (!seen.insert(lowered).second) {
      return "Worksheet name '" + lowered + "' has already been used in this workbook.";
    }
  }
  return std::nullopt;
}

// The text to hand to the library (as a C string in `scratch`) so that the
// cell reads back exactly: `text` itself when nothing needs escaping,
// otherwise the escaped copy.
const char* library_text(std::string_view text, std::string& scratch) {
  if (!escape_ooxml_text(text, scratch)) {
    scratch.assign(text);
    return scratch.c_str();
  }
  // The library's own length limit counts the stored form; a text that only
  // escaping makes too long is stored unescaped instead.
  if (utf8_count_scalars(scratch) > kMaxTextChars) scratch.assign(text);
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
    for (CellRows::Row row : sheet.rows) {
      for (const GridCell& cell : row) {
        held += kHeldBytesPerCell;
        if (cell.kind == GridCell::Kind::Text) held += 2 * cell.text.size();
      }
      if (held > kHeldCellsBytes) return true;
    }
  }
  return false;
}

// Where the library writes the package. Normally an anonymous memory file,
// which this program then copies into the temporary file itself, so that a
// failed write is reported with the system's own error; where memory files
// are not available, the temporary path itself.
struct PackageSink {
  UniqueFd memory;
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
  auto written = write_all(to, std::string_view(static_cast<const char*>(data), size));
  ::munmap(data, size);
  if (!written) return SaveOutcome::save_failure(written.error());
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

  Result<void> add_sheet(const Sheet& sheet, const std::string& name) {
    lxw_worksheet* ws = api_.workbook_add_worksheet(wb_, name.c_str());
    if (!ws) return fail(message(api_.workbook_validate_sheet_name(wb_, name.c_str())));
    lxw_row_t r = 0;
    for (CellRows::Row row : sheet.rows) {
      lxw_col_t c = 0;
      for (const GridCell& cell : row) {
        // check_book has refused every non-empty cell beyond the limits.
        if (!cell.is_empty()) {
          lxw_error err = write_cell(ws, r, c, cell);
          if (err != LXW_NO_ERROR) return fail(message(err));
        }
        ++c;
      }
      ++r;
    }
    return {};
  }

  // Saves and frees the workbook; the library's error, if any.
  lxw_error close() {
    lxw_workbook* wb = wb_;
    wb_ = nullptr;
    return api_.workbook_close(wb);
  }

 private:
  lxw_error write_cell(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const GridCell& cell) {
    switch (cell.kind) {
      case GridCell::Kind::Null:
        return LXW_NO_ERROR;
      case GridCell::Kind::Boolean:
        return api_.worksheet_write_boolean(ws, r, c, cell.boolean ? 1 : 0, nullptr);
      case GridCell::Kind::Unsigned:
      case GridCell::Kind::Negative:
      case GridCell::Kind::Double:
        return api_.worksheet_write_number(ws, r, c, cell.to_double(), nullptr);
      case GridCell::Kind::Text:
        if (cell.text.empty()) return LXW_NO_ERROR;
        if (cell.is_formula()) return write_formula(ws, r, c, cell.text);
        return api_.worksheet_write_string(ws, r, c, library_text(cell.text, scratch_), nullptr);
      case GridCell::Kind::Json:
        return api_.worksheet_write_string(ws, r, c, library_text(cell.text, scratch_), nullptr);
    }
    return LXW_NO_ERROR;
  }

  lxw_error write_formula(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, std::string_view s) {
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

std::vector<std::string> sheet_names(const Book& book) {
  std::vector<std::string> names;
  names.reserve(book.sheets.size());
  for (const auto& sheet : book.sheets) names.push_back(clean_sheet_name(sheet.name));
  return names;
}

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

Result<void> workbook_refusal(const Book& book) {
  return check_book(book, sheet_names(book));
}

SaveOutcome write_workbook(const Book& book, const std::string& temp_path, PackageRoute route,
                           const std::string& scratch_dir) {
  const std::vector<std::string> names = sheet_names(book);
  if (auto checked = check_book(book, names); !checked) {
    return SaveOutcome::early_failure(checked.error());
  }
  if (auto duplicate = duplicate_name(names)) return create_then_fail(temp_path, *duplicate);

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
    if (auto added = build.add_sheet(book.sheets[s], names[s]); !added) {
      return SaveOutcome::early_failure(added.error());
    }
  }

  // Saving: the temporary file is created (or truncated) first, so that a
  // file that cannot be created is reported with the system's error.
  UniqueFd out(create_file(temp_path));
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
    if (!out.close()) return SaveOutcome::save_failure(os_error_text(errno));
    return SaveOutcome::written();
  }
  if (sink.memory.get() < 0) return SaveOutcome::written();
  SaveOutcome copied = copy_package(sink.memory.get(), out.get());
  if (copied.kind != SaveOutcome::Kind::Written) return copied;
  if (!out.close()) return SaveOutcome::save_failure(os_error_text(errno));
  return SaveOutcome::written();
}

}  // namespace tavok
