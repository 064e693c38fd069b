// OpenDocument spreadsheets (.ods): a ZIP package whose content.xml holds
// every table of the workbook, row by row, cell by cell. The member is
// streamed through the XML pull reader; nothing of it is held whole.
//
// Opening lists the tables with a quick pass over content.xml that looks
// only at the markup between the tables (ods_table_names.h); reading a
// sheet then parses the member up to the end of that table
// (ods_table_reader.h), continuing the same pass when the sheets are read
// in order. A caller that wants every sheet may instead have them all from
// one pass (read_sheets_in_one_pass), which spares the listing; it vouches
// for that pass only where the listing would have found the same tables,
// and the caller otherwise reads them the usual way.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/os_error.h"
#include "formats/ods_table_names.h"
#include "formats/ods_table_reader.h"
#include "formats/ods_tables.h"
#include "formats/ods_vocabulary.h"
#include "formats/office_encryption.h"
#include "formats/readers.h"
#include "formats/xml_pull.h"
#include "formats/zip_archive.h"

namespace tavok {

namespace {

using ods::TableCursor;
using ods::TableEndFinder;
using ods::TableNameScan;
using ods::TableReader;

class OdsReader final : public WorkbookReader {
 public:
  const std::vector<std::string>& sheet_names() const override { return names_; }
  Result<void> read_sheet(std::size_t index, CellSink& sink) override;
  bool read_sheets_in_one_pass(SheetVisitor& visitor) override;
  Result<void> list_sheets() override;

  // With `unlisted`, the tables are listed by list_sheets() or not at all.
  Result<void> open(std::string_view path, bool unlisted);

 private:
  // A pass over content.xml, kept between read_sheet calls so that reading
  // the sheets in order reads the member once.
  struct Cursor {
    std::unique_ptr<ZipMemberReader> member;
    std::unique_ptr<TableEndFinder> ends;  // in the one pass only
    std::unique_ptr<TableCursor> tables;
  };

  // `one_pass`: the member has not been read yet; its CRC is checked and
  // the ends of the tables are noted.
  Result<void> start_cursor(bool one_pass = false);
  // The cursor's next_table and skip_table, a failure ending the pass.
  Result<bool> next_table(bool* empty_element, std::string* name);
  Result<void> skip_table();
  // Lists the tables with the XML reader.
  Result<void> list_tables();
  // Lists the tables: the quick scan, or the XML reader where it gives up.
  Result<void> list_all_tables();
  // The one pass, up to its end or to what it cannot vouch for.
  bool one_pass(SheetVisitor& visitor);
  Failure cursor_failure(std::string_view what);

  std::unique_ptr<ZipArchive> zip_;
  const ZipEntry* content_ = nullptr;
  std::vector<std::string> names_;
  std::unique_ptr<Cursor> cursor_;
  bool unlisted_ = false;
  // The first table that a failure of the member keeps from being read, and
  // the failure.
  std::optional<std::pair<std::size_t, std::string>> broken_;
};

Failure OdsReader::cursor_failure(std::string_view what) {
  std::string m = "content.xml: ";
  m += what;
  // The member cannot be read past this point: the table being read (or
  // the next one) and all after it fail alike from now on, without another
  // pass over the member.
  if (cursor_) {
    const TableCursor& tables = *cursor_->tables;
    std::size_t from = tables.in_table() ? tables.next_index() - 1 : tables.next_index();
    if (!broken_ || from < broken_->first) broken_.emplace(from, m);
  }
  cursor_.reset();
  return fail(m);
}

Result<void> OdsReader::skip_table() {
  auto skipped = cursor_->tables->skip_table();
  if (!skipped) return cursor_failure(skipped.error());
  return {};
}

Result<void> OdsReader::start_cursor(bool one_pass) {
  cursor_.reset();
  // Listing the tables has already read content.xml once, so a later pass
  // spares itself the CRC: it is a tenth of the reading time.
  auto member = zip_->open_member(*content_, /*check_crc=*/one_pass);
  if (!member) return fail(member.error_kind(), "content.xml: " + member.error());
  auto c = std::make_unique<Cursor>();
  c->member = std::move(*member);
  if (one_pass) {
    c->ends = std::make_unique<TableEndFinder>(*c->member);
    c->tables = std::make_unique<TableCursor>(*c->ends);
  } else {
    c->tables = std::make_unique<TableCursor>(*c->member);
  }
  cursor_ = std::move(c);
  return {};
}

Result<bool> OdsReader::next_table(bool* empty_element, std::string* name) {
  auto found = cursor_->tables->next_table(empty_element, name);
  if (!found) return cursor_failure(found.error());
  return found;
}

Result<void> OdsReader::list_tables() {
  // The quick listing has just read the member, as before any later pass
  // (start_cursor).
  auto member = zip_->open_member(*content_, /*check_crc=*/false);
  if (!member) return fail(member.error_kind(), "content.xml: " + member.error());
  auto names = ods::list_table_names(**member);
  if (!names) return names.failure();
  names_ = std::move(*names);
  return {};
}

Result<void> OdsReader::open(std::string_view path, bool unlisted) {
  if (path_has_nul(path)) return io_failure(kNulInPathText);
  // An Office package encrypted with the default password opens as the
  // package it is, to be told apart from an OpenDocument file below.
  auto package = open_office_package(path);
  if (!package.zip) return package.failure;
  zip_ = std::move(package.zip);

  // Encryption: the ODF 1.2 form lists encryption-data in the manifest for
  // every encrypted member; the ODF 1.3 OpenPGP form wraps the whole
  // document in one member named encrypted-package. Either needs the
  // user's own password.
  constexpr std::string_view kEncrypted = kPasswordProtected;
  if (zip_->find("encrypted-package")) return fail(std::string(kEncrypted));
  if (const ZipEntry* manifest = zip_->find("META-INF/manifest.xml")) {
    auto text = zip_->read_member(*manifest, 16u << 20);
    if (!text) return fail(text.error_kind(), "META-INF/manifest.xml: " + text.error());
    XmlPullReader xml(*text);
    for (;;) {
      XmlEvent ev = xml.next();
      if (ev == XmlEvent::End || ev == XmlEvent::Error) break;
      if ((ev == XmlEvent::StartTag || ev == XmlEvent::EmptyTag) &&
          xml.local_name() == "encryption-data") {
        return fail(std::string(kEncrypted));
      }
    }
  }
  if (const ZipEntry* mimetype = zip_->find("mimetype")) {
    auto text = zip_->read_member(*mimetype, 4096);
    if (text) {
      std::string_view t = *text;
      constexpr std::string_view kOdf = "application/vnd.oasis.opendocument.";
      if (t.substr(0, kOdf.size()) == kOdf && t.substr(kOdf.size(), 11) != "spreadsheet") {
        return fail("not a spreadsheet (the package is an OpenDocument " +
                    std::string(t.substr(kOdf.size(), 40)) + ")");
      }
    }
  }
  content_ = zip_->find("content.xml");
  if (!content_) {
    if (zip_->find_loose("xl/workbook.xml") || zip_->find_loose("xl/workbook.bin")) {
      return fail("not an OpenDocument file (the package is an Office Open XML workbook)");
    }
    return fail("not an OpenDocument file (no content.xml in the package)");
  }

  unlisted_ = unlisted;
  if (unlisted) return {};
  return list_all_tables();
}

Result<void> OdsReader::list_all_tables() {
  auto member = zip_->open_member(*content_);
  if (!member) return fail(member.error_kind(), "content.xml: " + member.error());
  auto outcome = ods::scan_table_names(**member, &names_);
  if (!outcome) return fail(outcome.error_kind(), "content.xml: " + outcome.error());
  if (*outcome == TableNameScan::Listed) return {};
  return list_tables();
}

Result<void> OdsReader::list_sheets() {
  if (!unlisted_) return {};
  unlisted_ = false;
  return list_all_tables();
}

bool OdsReader::read_sheets_in_one_pass(SheetVisitor& visitor) {
  if (!unlisted_) return false;
  bool vouched = one_pass(visitor);
  // Whatever the pass met, listing the tables starts afresh.
  cursor_.reset();
  broken_.reset();
  if (vouched) unlisted_ = false;
  return vouched;
}

// The sheets as listing the tables and reading each in turn would give
// them, provided the XML reader reads the whole member without a fault,
// its CRC holds, and the quick listing would have found the same tables:
// each a child of the spreadsheet named table:table, declaring no
// namespaces, whose first "</table:table>" is its own end tag.
bool OdsReader::one_pass(SheetVisitor& visitor) {
  if (!start_cursor(/*one_pass=*/true)) return false;
  std::string name;
  bool empty = false;
  for (;;) {
    auto found = next_table(&empty, &name);
    if (!found) return false;
    if (!*found) break;
    TableCursor& tables = *cursor_->tables;
    XmlPullReader& xml = tables.xml();
    if (xml.name() != ods::kTableQname || ods::declares_namespaces(xml)) return false;
    std::uint64_t start = xml.offset();
    CellSink& sink = visitor.begin_sheet(name);
    if (!empty) {
      TableReader table(xml, tables.names(), sink);
      if (!table.run() || table.stopped()) return false;
      if (!cursor_->ends->first_from(start, xml.offset() - ods::kTableEnd.size())) return false;
      tables.table_read();
    }
    if (!visitor.sheet_done()) return false;
  }
  if (!cursor_->tables->saw_spreadsheet()) return false;
  // The rest of the document, for its faults and the CRC at its end.
  for (;;) {
    XmlEvent ev = cursor_->tables->xml().next();
    if (ev == XmlEvent::End) return !cursor_->ends->lost();
    if (ev == XmlEvent::Error) return false;
  }
}

Result<void> OdsReader::read_sheet(std::size_t index, CellSink& sink) {
  if (index >= names_.size()) return fail("no such sheet");
  if (broken_ && index >= broken_->first) return fail(broken_->second);
  // Continue the last pass when it is still before this table; else start
  // again from the beginning of content.xml.
  if (cursor_ && (cursor_->tables->next_index() > index || cursor_->tables->done())) {
    cursor_.reset();
  }
  if (!cursor_) {
    if (auto r = start_cursor(); !r) return r;
  }
  bool empty = false;
  std::string name;
  for (;;) {
    auto found = next_table(&empty, &name);
    if (!found) return found.failure();
    if (!*found) {
      cursor_.reset();
      return fail("table " + names_[index] + " not found");
    }
    if (cursor_->tables->next_index() == index + 1) break;
    if (!empty) {
      if (auto r = skip_table(); !r) return r;  // a table before the one asked for
    }
  }
  if (empty) return {};
  TableCursor& tables = *cursor_->tables;
  TableReader table(tables.xml(), tables.names(), sink);
  auto r = table.run();
  if (!r) return cursor_failure(r.error());
  tables.table_read();
  if (table.stopped()) cursor_.reset();  // left in the middle of the table
  return {};
}

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_ods(std::string_view path) {
  auto reader = std::make_unique<OdsReader>();
  if (auto r = reader->open(path, /*unlisted=*/false); !r) return r.failure();
  return std::unique_ptr<WorkbookReader>(std::move(reader));
}

Result<std::unique_ptr<WorkbookReader>> open_ods_unlisted(std::string_view path) {
  auto reader = std::make_unique<OdsReader>();
  if (auto r = reader->open(path, /*unlisted=*/true); !r) return r.failure();
  return std::unique_ptr<WorkbookReader>(std::move(reader));
}

}  // namespace tavok
