#include "sheet_write/sheet_write.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "base/memory_reserve.h"
#include "base/os_error.h"
#include "base/path.h"
#include "base/safe_replace.h"
#include "base/stdin_text.h"
#include "json/json_value.h"
#include "sheet_write/delimited_writer.h"
#include "sheet_write/read_back.h"
#include "sheet_write/workbook_writer.h"
#include "sheet_write/write_request.h"

namespace tavok {

namespace {

// Room kept for the writer library, which crashes where malloc fails.
constexpr std::size_t kLibraryReserve = std::size_t{48} << 20;

// The document, with the request text dropped as soon as it has been read.
Result<Book> read_request() {
  auto text = read_stdin_text();
  if (!text) return text.failure();
  return parse_write_request(*text);
}

// The refusals that come before any file is touched, in the writing steps'
// own order.
Result<void> early_refusal(const Book& book, TargetKind kind) {
  if (kind != TargetKind::Workbook) {
    if (book.sheets.empty()) return fail("There is nothing to save.");
    return {};
  }
  return workbook_refusal(book);
}

// A package that reads back wrong was most likely cut short by a full disk
// (the library does not report its failed writes); say so when the file
// system has next to nothing left.
std::string read_back_text(const std::string& dir, const std::string& description) {
  struct statvfs fs;
  if (::statvfs(dir.c_str(), &fs) == 0 &&
      static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < (1u << 20)) {
    return os_error_text(ENOSPC);
  }
  return description;
}

JobResult success(const std::string& target) {
  std::string out = "{\"path\":";
  append_json_string(out, target);
  out += '}';
  return JobResult::output(std::move(out));
}

}  // namespace

JobResult run_sheet_write(std::string_view path) {
  MemoryReserve reserve(kLibraryReserve);
  auto book = read_request();
  if (!book) return JobResult::error(book.error());
  auto target = resolve_target(path, source_extension(path));
  if (!target) return JobResult::error(target.error());
  if (auto checked = early_refusal(*book, target->kind); !checked) {
    return JobResult::error(checked.error());
  }

  SafeReplace replace = SafeReplace::begin(target->path);
  if (!replace.ok()) {
    const ReplaceError& e = replace.error();
    // A temporary file that cannot be created is reported the way each
    // writing step reports it: the error alone for delimited text.
    if (e.stage == ReplaceError::Stage::Create && target->kind != TargetKind::Workbook) {
      return JobResult::error(e.text);
    }
    return JobResult::error("Couldn't save: " + e.text);
  }

  SaveOutcome outcome;
  switch (target->kind) {
    case TargetKind::CommaText:
      outcome = write_delimited(*book, ',', replace.file_path());
      break;
    case TargetKind::TabText:
      outcome = write_delimited(*book, '\t', replace.file_path());
      break;
    case TargetKind::Workbook:
      reserve.release();
      outcome =
          write_workbook(*book, replace.file_path(), PackageRoute::MemoryFile, replace.directory());
      if (outcome.kind == SaveOutcome::Kind::Written) {
        replace.start_flush();
        auto read = read_back_workbook(*book, replace.file_path());
        if (!read) {
          outcome = SaveOutcome::save_failure(read_back_text(replace.directory(), read.error()));
        }
      }
      break;
  }
  // On every failure the new file goes with `replace`; the old one is intact.
  if (outcome.kind == SaveOutcome::Kind::EarlyFailure) return JobResult::error(outcome.text);
  if (outcome.kind == SaveOutcome::Kind::SaveFailure) {
    return JobResult::error("Couldn't save: " + outcome.text);
  }
  if (!replace.commit(/*keep_on_failed_rename=*/true)) {
    return JobResult::error("Couldn't save: " + replace.error().text);
  }
  return success(target->path);
}

}  // namespace tavok
