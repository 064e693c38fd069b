// The Office Open XML workbook reader (.xlsx, .xlsm, .xlam): SpreadsheetML
// parts in a ZIP package, Transitional and Strict.
//
// Opening reads the package relationships, the workbook part (sheet list,
// date system), the shared-string table and the cell formats. Reading a
// sheet streams its part through the XML pull reader and pushes each cell as
// it is parsed: nothing of a sheet is held beyond the cell being read.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/utf8.h"
#include "formats/cell_ref.h"
#include "formats/number_format.h"
#include "formats/office_encryption.h"
#include "formats/ooxml_escape.h"
#include "formats/opc_package.h"
#include "formats/readers.h"
#include "formats/shared_strings.h"
#include "formats/xml_pull.h"
#include "formats/xml_scan.h"
#include "formats/zip_archive.h"

namespace tavok {

namespace {

constexpr std::string_view kMainTransitional =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kMainStrict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view kRelTransitional =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kRelStrict = "http://purl.oclc.org/ooxml/officeDocument/relationships";
// The shared-string table is held whole; past this many entries a workbook
// is refused rather than exhausting memory. Sixteen million entries (64 MiB
// of offsets) hold a million rows of twelve unique texts.
constexpr std::size_t kMaxSharedStrings = std::size_t{1} << 24;
constexpr std::size_t kMaxSharedText = std::size_t{1} << 30;
// One cell's text is held while the cell is read; a spreadsheet cell holds
// at most 32767 characters, so this only stops hostile files.
constexpr std::size_t kMaxCellText = std::size_t{64} << 20;

// Name comparison kept inline: element names are compared many times per
// cell, and a library call for a one-letter name costs more than the test.
template <std::size_t N>
[[gnu::always_inline]] inline bool is(std::string_view name, const char (&lit)[N]) {
  if (name.size() != N - 1) return false;
  for (std::size_t i = 0; i < N - 1; ++i) {
    if (name[i] != lit[i]) return false;
  }
  return true;
}

bool is_main_ns(std::string_view ns) {
  return ns == kMainTransitional || ns == kMainStrict;
}
bool is_rel_ns(std::string_view ns) {
  return ns == kRelTransitional || ns == kRelStrict;
}

std::string xml_failure(const XmlPullReader& xml, std::string_view part) {
  if (xml.source_failed()) return xml.error();
  return "XML error in " + std::string(part) + ": " + xml.error();
}

// Whether the current element is in the SpreadsheetML namespace. The
// answer for a prefix is kept until the namespace declarations in scope
// change, so a sheet's many elements cost one comparison each.
class MainNamespace {
 public:
  [[gnu::always_inline]] bool check(const XmlPullReader& xml) {
    std::string_view prefix = xml.prefix();
    if (valid_ && generation_ == xml.namespace_generation() && prefix.size() == prefix_.size() &&
        (prefix.empty() || prefix == prefix_)) {
      return answer_;
    }
    answer_ = is_main_ns(xml.namespace_uri());
    prefix_.assign(prefix);
    generation_ = xml.namespace_generation();
    valid_ = true;
    return answer_;
  }

 private:
  bool valid_ = false;
  bool answer_ = false;
  std::uint64_t generation_ = 0;
  std::string prefix_;
};

[[gnu::always_inline]] inline const char* skip_xml_space(const char* p, const char* end) {
  while (p < end && is_xml_space(*p)) ++p;
  return p;
}

[[gnu::always_inline]] inline bool same_bytes(const char* p, std::string_view s) {
  for (char ch : s) {
    if (*p++ != ch) return false;
  }
  return true;
}

// Whether `p` starts "<" prefix name (open) or "</" prefix name ">"
// (close), with room for the byte after it; `p` then points past the name
// (past the '>' for close).
[[gnu::always_inline]] inline bool open_tag_at(const char*& p, const char* end,
                                               std::string_view prefix, std::string_view name) {
  if (end - p < static_cast<std::ptrdiff_t>(prefix.size() + name.size()) + 2 || p[0] != '<' ||
      !same_bytes(p + 1, prefix) || !same_bytes(p + 1 + prefix.size(), name))
    return false;
  p += 1 + prefix.size() + name.size();
  return true;
}
[[gnu::always_inline]] inline bool close_tag_at(const char*& p, const char* end,
                                                std::string_view prefix, std::string_view name) {
  const std::size_t n = prefix.size() + name.size();
  if (end - p < static_cast<std::ptrdiff_t>(n) + 3 || p[0] != '<' || p[1] != '/' ||
      !same_bytes(p + 2, prefix) || !same_bytes(p + 2 + prefix.size(), name) || p[2 + n] != '>')
    return false;
  p += 3 + n;
  return true;
}

template <class T>
bool parse_uint(std::string_view s, T& out) {
  // Up to nine plain digits fit any T: the usual style and string indexes.
  if (!s.empty() && s.size() <= 9) {
    T v = 0;
    std::size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + static_cast<T>(s[i++] - '0');
    if (i == s.size()) {
      out = v;
      return true;
    }
  }
  s = trim_xml_space(s);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool parse_double(std::string_view s, double& out) {
  // Whole numbers of up to 15 digits convert exactly without the general
  // parser; they are most of the numbers in a sheet (counts, ids, dates).
  if (!s.empty() && s.size() <= 15) {
    std::uint64_t v = 0;
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (i < s.size()) {
      std::size_t k = i;
      while (k < s.size() && s[k] >= '0' && s[k] <= '9')
        v = v * 10 + static_cast<unsigned>(s[k++] - '0');
      if (k == s.size()) {
        out = s[0] == '-' ? -static_cast<double>(v) : static_cast<double>(v);
        return true;
      }
    }
  }
  if (parse_plain_decimal(s, out)) return true;
  s = trim_xml_space(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// A cell reference such as "C3" to zero-based row and column.
struct SheetEntry {
  std::string name;
  std::string part;  // resolved part name; empty when the sheet has no relationship
  SheetKind kind = SheetKind::Unknown;
};

class XlsxReader final : public WorkbookReader {
 public:
  explicit XlsxReader(std::unique_ptr<ZipArchive> zip) : zip_(std::move(zip)) {}

  Result<void> load();

  const std::vector<std::string>& sheet_names() const override { return names_; }
  Result<void> read_sheet(std::size_t index, CellSink& sink) override;
  std::string sheet_source(std::size_t index) const override {
    if (index >= sheets_.size() || sheets_[index].part.empty()) return {};
    return std::to_string(static_cast<int>(sheets_[index].kind)) + ":" + sheets_[index].part;
  }

 private:
  Result<std::string> find_workbook_part();
  Result<void> read_workbook(const std::string& part, std::vector<std::string>& rel_ids);
  Result<void> read_shared_strings(const std::string& part);
  Result<void> read_styles(const std::string& part);
  Result<void> stream_sheet(const SheetEntry& sheet, const std::string& label, CellSink& sink);

  std::unique_ptr<ZipArchive> zip_;
  std::vector<std::string> names_;
  std::vector<SheetEntry> sheets_;
  bool date1904_ = false;
  SharedStrings sst_{kMaxSharedStrings};
  StyleFormats styles_;
};

Result<std::unique_ptr<XmlPullReader>> open_part_xml(const ZipArchive& zip, const ZipEntry& entry,
                                                     std::unique_ptr<ZipMemberReader>& member) {
  auto opened = zip.open_member(entry);
  if (!opened) return opened.failure();
  member = std::move(*opened);
  return std::make_unique<XmlPullReader>(*member);
}

Result<std::string> XlsxReader::find_workbook_part() {
  auto rels = opc_read_relationships(*zip_, "");
  if (!rels) return rels.failure();
  for (const OpcRelationship& r : *rels) {
    if (!r.external && opc_type_name(r.type) == "officeDocument") return r.target;
  }
  // A package without relationships still opens when its workbook part is
  // where every writer puts it.
  if (rels->empty() && opc_find_part(*zip_, "xl/workbook.xml"))
    return std::string("xl/workbook.xml");
  return fail("no workbook part (the package relationships name no main document)");
}

Result<void> XlsxReader::load() {
  auto wb = find_workbook_part();
  if (!wb) return wb.failure();
  const std::string& wb_part = *wb;
  std::vector<std::string> rel_ids;
  if (auto r = read_workbook(wb_part, rel_ids); !r) return r;

  auto rels = opc_read_relationships(*zip_, wb_part);
  if (!rels) return rels.failure();
  std::unordered_map<std::string, const OpcRelationship*> by_id;
  std::string sst_part, styles_part;
  for (const OpcRelationship& r : *rels) {
    if (r.external) continue;
    by_id.emplace(r.id, &r);
    std::string_view type = opc_type_name(r.type);
    if (type == "sharedStrings" && sst_part.empty()) sst_part = r.target;
    if (type == "styles" && styles_part.empty()) styles_part = r.target;
  }
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    auto it = by_id.find(rel_ids[i]);
    if (it == by_id.end()) continue;
    sheets_[i].part = it->second->target;
    sheets_[i].kind = sheet_kind_of_relationship(opc_type_name(it->second->type));
  }
  // Writers that leave out these relationships still put the parts beside
  // the workbook part.
  std::string folder = wb_part.substr(0, wb_part.rfind('/') + 1);
  if (sst_part.empty()) sst_part = folder + "sharedStrings.xml";
  if (styles_part.empty()) styles_part = folder + "styles.xml";
  if (auto r = read_shared_strings(sst_part); !r) return r;
  if (auto r = read_styles(styles_part); !r) return r;
  return {};
}

// A <sheet> of the workbook part: its name, and in `rel_id` the id of its
// relationship (an id attribute in another namespace when none is in the
// relationships one).
SheetEntry sheet_entry(const XmlPullReader& xml, std::string& rel_id) {
  SheetEntry sheet;
  std::string value, fallback_id;
  for (const XmlAttribute& a : xml.attributes()) {
    std::string_view local = xml_local_name(a.name);
    bool prefixed = local.size() != a.name.size();
    if (!prefixed && local == "name") {
      if (!xml_resolve_value(a.raw_value, value)) value.assign(a.raw_value);
      sheet.name.clear();
      append_ooxml_unescaped(sheet.name, value);
    } else if (prefixed && local == "id") {
      if (!xml_resolve_value(a.raw_value, value)) value.assign(a.raw_value);
      if (is_rel_ns(xml.attribute_namespace(a))) {
        rel_id = value;
      } else if (fallback_id.empty()) {
        fallback_id = value;
      }
    }
  }
  if (rel_id.empty()) rel_id = fallback_id;
  return sheet;
}

Result<void> XlsxReader::read_workbook(const std::string& part, std::vector<std::string>& rel_ids) {
  const ZipEntry* entry = opc_find_part(*zip_, part);
  if (!entry) return fail("the workbook part " + part + " is missing");
  std::unique_ptr<ZipMemberReader> member;
  auto opened = open_part_xml(*zip_, *entry, member);
  if (!opened) return opened.failure();
  XmlPullReader& xml = **opened;
  MainNamespace main;
  bool root_seen = false;
  bool in_sheets = false;
  for (;;) {
    XmlEvent e = xml.next();
    if (e == XmlEvent::End) break;
    if (e == XmlEvent::Error) return fail(xml_failure(xml, part));
    if (e == XmlEvent::EndTag) {
      if (in_sheets && is(xml.local_name(), "sheets") && main.check(xml)) break;
      continue;
    }
    if (e != XmlEvent::StartTag && e != XmlEvent::EmptyTag) continue;
    if (!root_seen) {
      root_seen = true;
      if (!is(xml.local_name(), "workbook") || !main.check(xml)) {
        return fail(part + " is not a SpreadsheetML workbook");
      }
      continue;
    }
    if (!main.check(xml)) continue;
    std::string_view ln = xml.local_name();
    if (is(ln, "workbookPr")) {
      if (auto v = xml.raw_attribute("date1904")) {
        std::string_view t = trim_xml_space(*v);
        date1904_ = t == "1" || t == "true";
      }
    } else if (is(ln, "sheets")) {
      in_sheets = e == XmlEvent::StartTag;
    } else if (is(ln, "sheet") && in_sheets) {
      std::string rel_id;
      SheetEntry sheet = sheet_entry(xml, rel_id);
      names_.push_back(sheet.name);
      sheets_.push_back(std::move(sheet));
      rel_ids.push_back(std::move(rel_id));
    }
  }
  if (!root_seen) return fail(part + " is not a SpreadsheetML workbook");
  return {};
}

// Reads a shared-string table into `sst`. Entries in the plain form
// <si><t>text</t></si> are read straight from the pull reader's buffer;
// every other form comes through its events.
class SharedStringsReader {
 public:
  SharedStringsReader(XmlPullReader& xml, const std::string& part, SharedStrings& sst)
      : xml_(xml), part_(part), sst_(sst) {}

  Result<void> run();

 private:
  // Inlined into the event loop: they run for every tag.
  [[gnu::always_inline]] bool start_element(bool empty);
  [[gnu::always_inline]] bool end_element();
  const char* plain_entry(const char* p, const char* end);
  void read_plain_entries();

  XmlPullReader& xml_;
  const std::string& part_;
  SharedStrings& sst_;
  MainNamespace main_;
  bool in_si_ = false;
  bool in_t_ = false;
  int phonetic_ = 0;  // depth inside rPh (phonetic runs, left out)
  std::string t_text_;
  // The prefix (with its colon) of the table's root and the namespace
  // declarations in scope there: while they hold, plain entries are read
  // straight from the buffer.
  std::string prefix_;
  std::uint64_t generation_ = 0;
  bool plain_ = false;
};

Result<void> SharedStringsReader::run() {
  XmlPullReader& xml = xml_;  // in a register, as in SheetCellReader::run
  for (;;) {
    if (plain_ && !in_si_ && xml.namespace_generation() == generation_) read_plain_entries();
    const XmlEvent e = xml.next();
    switch (e) {
      case XmlEvent::End:
        return {};
      case XmlEvent::Error:
        return fail(xml_failure(xml_, part_));
      case XmlEvent::StartTag:
      case XmlEvent::EmptyTag:
        if (!start_element(e == XmlEvent::EmptyTag)) {
          return fail(part_ + " holds more shared strings than can be read");
        }
        break;
      case XmlEvent::Text:
      case XmlEvent::CData:
        if (in_t_) t_text_.append(xml.text());
        break;
      case XmlEvent::UnresolvedText:
        break;  // the piece is dropped
      case XmlEvent::EndTag:
        if (!end_element()) return fail(part_ + " holds more shared-string text than can be read");
        break;
    }
  }
}

// False when the table holds more entries than can be read.
inline bool SharedStringsReader::start_element(bool empty) {
  if (!main_.check(xml_)) return true;
  std::string_view ln = xml_.local_name();
  if (is(ln, "sst") && !empty && !plain_) {
    prefix_.assign(xml_.prefix());
    if (!prefix_.empty()) prefix_ += ':';
    generation_ = xml_.namespace_generation();
    plain_ = true;
  } else if (is(ln, "si")) {
    if (sst_.full()) return false;
    if (empty) {
      sst_.end_string();
    } else {
      in_si_ = true;
    }
  } else if (in_si_ && is(ln, "rPh")) {
    if (!empty) ++phonetic_;
  } else if (in_si_ && is(ln, "t") && phonetic_ == 0 && !empty) {
    in_t_ = true;
    t_text_.clear();
  }
  return true;
}

// False when the table holds more text than can be read.
inline bool SharedStringsReader::end_element() {
  if (!main_.check(xml_)) return true;
  std::string_view ln = xml_.local_name();
  if (is(ln, "t") && in_t_) {
    if (sst_.chars().size() + t_text_.size() > kMaxSharedText) return false;
    append_ooxml_unescaped(sst_.chars(), t_text_);
    in_t_ = false;
  } else if (is(ln, "rPh") && phonetic_ > 0) {
    --phonetic_;
  } else if (is(ln, "si") && in_si_) {
    sst_.end_string();
    in_si_ = false;
    phonetic_ = 0;
  } else if (is(ln, "sst")) {
    plain_ = false;  // whatever follows is the events' to judge
  }
  return true;
}

// One entry in the plain form at `p`; the end of it, or nullptr for any
// other form (rich text, phonetic runs, references in the text), which the
// events then read, and for the limits, which they report.
const char* SharedStringsReader::plain_entry(const char* p, const char* end) {
  bool empty = false;
  const auto no_attribute = [](std::string_view, std::string_view) {};
  if (!open_tag_at(p, end, prefix_, "si")) return nullptr;
  p = plain_xml::tag_rest(p, end, empty, no_attribute);
  if (!p || sst_.full()) return nullptr;
  if (empty) {
    sst_.end_string();
    return p;
  }
  p = skip_xml_space(p, end);
  if (!open_tag_at(p, end, prefix_, "t")) return nullptr;
  p = plain_xml::tag_rest(p, end, empty, no_attribute);
  if (!p || empty) return nullptr;
  const char* text = p;
  unsigned flags = 0;
  p = scan_text(p, end, flags);
  const std::string_view t(text, static_cast<std::size_t>(p - text));
  if ((flags & kTextSpecial) || ((flags & kTextHigh) && !utf8_valid(t))) return nullptr;
  if (!close_tag_at(p, end, prefix_, "t")) return nullptr;
  p = skip_xml_space(p, end);
  if (!close_tag_at(p, end, prefix_, "si")) return nullptr;
  if (sst_.chars().size() + t.size() > kMaxSharedText) return nullptr;
  append_ooxml_unescaped(sst_.chars(), t);
  sst_.end_string();
  return p;
}

// Reads the plain entries that follow; what is not one is left to the
// events.
void SharedStringsReader::read_plain_entries() {
  for (;;) {
    const std::string_view w = xml_.unread(4096);
    const char* const end = w.data() + w.size();
    const char* at = w.data();
    for (;;) {
      at = skip_xml_space(at, end);
      const char* next = plain_entry(at, end);
      if (!next) break;
      at = next;
    }
    while (at > w.data() && is_xml_space(at[-1])) --at;
    const std::size_t done = static_cast<std::size_t>(at - w.data());
    xml_.consume(done);
    if (done == 0 || w.size() - done >= 1024) return;
  }
}

Result<void> XlsxReader::read_shared_strings(const std::string& part) {
  const ZipEntry* entry = opc_find_part(*zip_, part);
  if (!entry) return {};  // a workbook without text cells has no table
  std::unique_ptr<ZipMemberReader> member;
  auto opened = open_part_xml(*zip_, *entry, member);
  if (!opened) return opened.failure();
  return SharedStringsReader(**opened, part, sst_).run();
}

Result<void> XlsxReader::read_styles(const std::string& part) {
  const ZipEntry* entry = opc_find_part(*zip_, part);
  if (!entry) return {};  // no styles: every cell is a plain number
  std::unique_ptr<ZipMemberReader> member;
  auto opened = open_part_xml(*zip_, *entry, member);
  if (!opened) return opened.failure();
  XmlPullReader& xml = **opened;
  MainNamespace main;
  bool in_num_fmts = false;
  bool in_cell_xfs = false;
  std::string code;
  for (;;) {
    XmlEvent e = xml.next();
    if (e == XmlEvent::End) break;
    if (e == XmlEvent::Error) return fail(xml_failure(xml, part));
    if (e != XmlEvent::StartTag && e != XmlEvent::EmptyTag && e != XmlEvent::EndTag) continue;
    if (!main.check(xml)) continue;
    std::string_view ln = xml.local_name();
    if (e == XmlEvent::EndTag) {
      if (is(ln, "numFmts")) in_num_fmts = false;
      if (is(ln, "cellXfs")) {
        in_cell_xfs = false;
        break;  // nothing after the cell formats is needed
      }
      continue;
    }
    bool start = e == XmlEvent::StartTag;
    if (is(ln, "numFmts")) {
      in_num_fmts = start;
    } else if (is(ln, "cellXfs")) {
      in_cell_xfs = start;
    } else if (is(ln, "numFmt") && in_num_fmts) {
      std::uint32_t id = 0;
      auto id_text = xml.raw_attribute("numFmtId");
      auto code_text = xml.raw_attribute("formatCode");
      if (id_text && code_text && parse_uint(*id_text, id)) {
        if (!xml_resolve_value(*code_text, code)) code.assign(*code_text);
        styles_.define_format(id, code);
      }
    } else if (is(ln, "xf") && in_cell_xfs) {
      std::uint32_t id = 0;
      if (auto id_text = xml.raw_attribute("numFmtId")) {
        if (!parse_uint(*id_text, id)) id = 0;
      }
      styles_.add_style(id);
    }
  }
  styles_.resolve();
  return {};
}

Result<void> XlsxReader::read_sheet(std::size_t index, CellSink& sink) {
  if (index >= sheets_.size()) return fail("there is no sheet " + std::to_string(index + 1));
  const SheetEntry& sheet = sheets_[index];
  std::string label = "sheet '" + sheet.name + "'";
  if (sheet.part.empty()) return fail(label + " has no part in the package");
  if (!sheet_is_readable(sheet.kind)) return unreadable_sheet(sheet.name, sheet.kind);
  if (!sheet_has_cells(sheet.kind)) return {};
  return stream_sheet(sheet, label, sink);
}

// The cell being read, between <c> and </c>.
struct CellState {
  enum class Type { Number, Shared, Str, Inline, Bool, Error, Date, Unknown };
  Type type = Type::Number;
  std::uint32_t row = 0, col = 0, style = 0;
  bool has_v = false, has_is = false;
  bool in_v = false, in_is = false, in_t = false;
  int phonetic = 0;
  std::string v;       // the <v> text
  std::string t_text;  // the current <t> of an inline string
  std::string inline_text;

  static Type type_of(std::string_view t) {
    if (t.empty() || t == "n") return Type::Number;
    if (t == "s") return Type::Shared;
    if (t == "str") return Type::Str;
    if (t == "inlineStr") return Type::Inline;
    if (t == "b") return Type::Bool;
    if (t == "e") return Type::Error;
    if (t == "d") return Type::Date;
    return Type::Unknown;
  }
};

// The attributes of a <c> tag that the cell path reads; of repeated ones
// the last counts, as when reading the tag's attribute list in order.
struct CellAttributes {
  std::optional<std::string_view> r, t, s;
};

// One cell at `p` in the form nearly every writer gives it,
// <c attributes>[<v>plain text</v>]</c> or <c attributes/>, with white
// space between the tags: its attributes and <v> text; returns the end of
// the cell. nullptr when the bytes are anything else (another element in
// the cell, a reference or a carriage return or non-ASCII byte in the text,
// a namespace declaration, an attribute that the tag reader would pass
// over, the end of the bytes): the event path then reads them with all its
// checks. `prefix` is the cell's prefix with its colon ("" or "x:").
[[gnu::always_inline]] inline const char* match_plain_cell(const char* p, const char* end,
                                                           std::string_view prefix,
                                                           CellAttributes& attrs,
                                                           std::optional<std::string_view>& v) {
  if (!open_tag_at(p, end, prefix, "c")) return nullptr;
  attrs = {};
  v.reset();
  bool empty = false;
  p = plain_xml::tag_rest(p, end, empty, [&](std::string_view name, std::string_view value) {
    if (name.size() != 1) return;
    if (name[0] == 'r') attrs.r = value;
    if (name[0] == 't') attrs.t = value;
    if (name[0] == 's') attrs.s = value;
  });
  if (!p || empty) return p;  // <c .../> has no value
  p = skip_xml_space(p, end);
  const char* at = p;
  if (open_tag_at(at, end, prefix, "v") && *at == '>') {
    const char* text = ++at;
    unsigned flags = 0;
    at = scan_text(at, end, flags);
    if (flags != 0) return nullptr;
    v = std::string_view(text, static_cast<std::size_t>(at - text));
    if (!close_tag_at(at, end, prefix, "v")) return nullptr;
    p = skip_xml_space(at, end);
  }
  if (!close_tag_at(p, end, prefix, "c")) return nullptr;
  return p;
}

// The attributes of a <c> tag as the tag reader gives them.
CellAttributes cell_attributes(const XmlPullReader& xml) {
  CellAttributes attrs;
  for (const XmlAttribute& a : xml.attributes()) {
    if (a.name.size() != 1) continue;
    if (a.name[0] == 'r') attrs.r = a.raw_value;
    if (a.name[0] == 't') attrs.t = a.raw_value;
    if (a.name[0] == 's') attrs.s = a.raw_value;
  }
  return attrs;
}

// Reads a sheet part from its root element to the end of its cell data and
// hands each cell to a sink. Runs of plain cells are read straight from the
// pull reader's buffer; everything else comes through its events.
class SheetCellReader {
 public:
  SheetCellReader(XmlPullReader& xml, const std::string& part, const std::string& label,
                  const SharedStrings& sst, const StyleFormats& styles, bool date1904,
                  CellSink& sink)
      : xml_(xml),
        part_(part),
        label_(label),
        sst_(sst),
        styles_(styles),
        date1904_(date1904),
        sink_(sink) {}

  // Ok when the cell data was read to its end or the sink wants no more.
  Result<void> run();

 private:
  Result<void> start_root();
  void start_element(bool empty);
  void start_row(bool empty);
  bool start_cell(const CellAttributes& a, bool empty);
  void start_cell_child(std::string_view ln, bool empty);
  bool add_text();
  bool end_element();
  void end_cell_child(std::string_view ln);
  bool cell_value(std::string_view v, CellValue& value);
  bool finish_cell(std::string_view v);
  bool read_plain_cells();

  XmlPullReader& xml_;
  const std::string& part_;
  const std::string& label_;
  const SharedStrings& sst_;
  const StyleFormats& styles_;
  const bool date1904_;
  CellSink& sink_;
  MainNamespace main_;

  bool root_seen_ = false;
  bool in_data_ = false;
  bool in_cell_ = false;
  std::int64_t last_row_ = -1;  // the row of the previous <row>
  std::int64_t cell_row_ = -1;  // the row that cells without a reference fall in
  std::int64_t last_col_ = -1;  // the column of the previous cell in that row
  CellState c_;
  std::string scratch_;
  // The prefix (with its colon) of the last <row> in the main namespace,
  // and the namespace declarations in scope then: while they hold, cells
  // with that prefix are in the main namespace too.
  std::string cell_prefix_;
  std::uint64_t cell_generation_ = 0;
  bool plain_cells_ = false;  // cells may be read straight from the buffer
};

Result<void> SheetCellReader::run() {
  // Kept in a register across the event loop's calls, where the member
  // would be loaded again after each.
  XmlPullReader& xml = xml_;
  for (;;) {
    if (plain_cells_ && !in_cell_ && xml.namespace_generation() == cell_generation_) {
      if (!read_plain_cells()) return {};
    }
    const XmlEvent e = xml.next();
    switch (e) {
      case XmlEvent::End:
        return {};
      case XmlEvent::Error:
        return fail(xml_failure(xml_, part_));
      case XmlEvent::StartTag:
      case XmlEvent::EmptyTag:
        if (!root_seen_) {
          if (auto r = start_root(); !r) return r;
        } else {
          start_element(e == XmlEvent::EmptyTag);
        }
        break;
      case XmlEvent::Text:
      case XmlEvent::CData:
        if (!add_text()) return fail(label_ + ": a cell holds more text than can be read");
        break;
      case XmlEvent::UnresolvedText:
        break;  // the piece is dropped
      case XmlEvent::EndTag:
        if (!end_element()) return {};
        break;
    }
  }
}

Result<void> SheetCellReader::start_root() {
  root_seen_ = true;
  std::string_view ln = xml_.local_name();
  if (is(ln, "worksheet") || is(ln, "macrosheet")) return {};
  return fail(label_ + " holds no cell grid (its part is a " + std::string(ln) + ")");
}

void SheetCellReader::start_element(bool empty) {
  if (!main_.check(xml_)) return;
  std::string_view ln = xml_.local_name();
  if (!in_data_) {
    if (is(ln, "sheetData") && !empty) in_data_ = true;
  } else if (in_cell_) {
    start_cell_child(ln, empty);
  } else if (is(ln, "c")) {
    in_cell_ = start_cell(cell_attributes(xml_), empty);
  } else if (is(ln, "row")) {
    start_row(empty);
  }
}

void SheetCellReader::start_row(bool empty) {
  std::uint32_t r = 0;
  auto ra = xml_.raw_attribute("r");
  std::int64_t row;
  if (ra && parse_uint(*ra, r) && r > 0) {
    row = static_cast<std::int64_t>(r) - 1;
  } else {
    row = last_row_ + 1;  // a row without a number follows the previous one
  }
  last_row_ = row;
  cell_row_ = row;
  last_col_ = -1;
  cell_prefix_.assign(xml_.prefix());
  if (!cell_prefix_.empty()) cell_prefix_ += ':';
  cell_generation_ = xml_.namespace_generation();
  plain_cells_ = !empty;
}

// Places a cell from its attributes; false when it has no value to read.
bool SheetCellReader::start_cell(const CellAttributes& a, bool empty) {
  std::uint32_t row = 0, col = 0;
  const bool placed = a.r && parse_cell_ref(*a.r, row, col);
  c_.type = a.t ? CellState::type_of(*a.t) : CellState::Type::Number;
  c_.style = 0;
  if (a.s && !parse_uint(*a.s, c_.style)) c_.style = 0;
  if (!placed) {
    // A cell without a reference follows the previous one.
    std::int64_t r0 = cell_row_ < 0 ? 0 : cell_row_;
    if (r0 > 0xFFFFFFFFll || last_col_ + 1 > 0xFFFFFFFFll) return false;
    row = static_cast<std::uint32_t>(r0);
    col = static_cast<std::uint32_t>(last_col_ + 1);
  }
  cell_row_ = row;
  last_col_ = col;
  c_.row = row;
  c_.col = col;
  if (row >= kMaxSheetRows || col >= kMaxSheetColumns) {
    c_.type = CellState::Type::Unknown;  // outside any sheet: left out
  }
  c_.has_v = c_.has_is = c_.in_v = c_.in_is = c_.in_t = false;
  c_.phonetic = 0;
  return !empty;  // <c .../> has no value
}

// The value and inline-string elements inside a cell.
void SheetCellReader::start_cell_child(std::string_view ln, bool empty) {
  if (is(ln, "v")) {
    c_.has_v = true;
    c_.in_v = !empty;
    c_.v.clear();
  } else if (is(ln, "is")) {
    c_.has_is = true;
    c_.in_is = !empty;
    c_.inline_text.clear();
  } else if (c_.in_is && is(ln, "rPh")) {
    if (!empty) ++c_.phonetic;
  } else if (c_.in_is && is(ln, "t") && c_.phonetic == 0 && !empty) {
    c_.in_t = true;
    c_.t_text.clear();
  }
}

// Keeps the text of an open <v> or inline <t>; false when the cell would
// hold more than can be read.
bool SheetCellReader::add_text() {
  if (!c_.in_v && !c_.in_t) return true;
  std::string& into = c_.in_v ? c_.v : c_.t_text;
  if (into.size() + c_.inline_text.size() + xml_.text().size() > kMaxCellText) return false;
  into.append(xml_.text());
  return true;
}

// False when nothing more is to be read: the cell data ended, or the sink
// wants no more.
bool SheetCellReader::end_element() {
  if (!in_data_ || !main_.check(xml_)) return true;
  std::string_view ln = xml_.local_name();
  if (in_cell_) {
    if (!is(ln, "c")) {
      end_cell_child(ln);
      return true;
    }
    in_cell_ = false;
    return finish_cell(c_.v);
  }
  if (is(ln, "row")) plain_cells_ = false;
  return !is(ln, "sheetData");  // nothing after the cells is needed
}

void SheetCellReader::end_cell_child(std::string_view ln) {
  if (is(ln, "v")) {
    c_.in_v = false;
  } else if (is(ln, "t") && c_.in_t) {
    append_ooxml_unescaped(c_.inline_text, c_.t_text);
    c_.in_t = false;
  } else if (is(ln, "rPh") && c_.phonetic > 0) {
    --c_.phonetic;
  } else if (is(ln, "is")) {
    c_.in_is = false;
  }
}

// The value of the finished cell, whose <v> text is `v`, for the kinds
// other than numbers and shared texts; false when the cell has none to
// report.
bool SheetCellReader::cell_value(std::string_view v, CellValue& value) {
  using Type = CellState::Type;
  switch (c_.type) {
    case Type::Number:
    case Type::Shared:
      return false;  // handed over by finish_cell
    case Type::Str:
      if (!c_.has_v) return false;
      scratch_.clear();
      append_ooxml_unescaped(scratch_, v);
      value = CellValue::make_text(scratch_);
      return true;
    case Type::Inline:
      if (c_.has_is) {
        value = CellValue::make_text(c_.inline_text);
        return true;
      }
      if (!c_.has_v) return false;
      scratch_.clear();
      append_ooxml_unescaped(scratch_, v);
      value = CellValue::make_text(scratch_);
      return true;
    case Type::Bool: {
      std::string_view t = trim_xml_space(v);
      if (!c_.has_v || (t != "0" && t != "1" && t != "true" && t != "false")) return false;
      value = CellValue::make_boolean(t == "1" || t == "true");
      return true;
    }
    case Type::Error: {
      if (!c_.has_v) return false;
      std::string_view t = trim_xml_space(v);
      // Error values newer than the ones a workbook document can show
      // (#SPILL!, #CALC! and the like) are kept as their text.
      auto e = cell_error_from_code(t);
      value = e ? CellValue::make_error(*e) : CellValue::make_text(t);
      return true;
    }
    case Type::Date: {
      std::string_view t = trim_xml_space(v);
      if (!c_.has_v || t.empty()) return false;
      value.kind = CellKind::IsoDateTime;
      value.text = t;
      return true;
    }
    case Type::Unknown:
      return false;
  }
  return false;
}

// Hands the finished cell to the sink; false when the sink wants no more.
bool SheetCellReader::finish_cell(std::string_view v) {
  // Numbers and shared texts, most cells of a sheet, are handed over as
  // made: assigning the value first cost a stall on reading back what was
  // just stored.
  switch (c_.type) {
    case CellState::Type::Number: {
      double d;
      if (!c_.has_v || !parse_double(v, d)) return true;
      return sink_.cell(c_.row, c_.col, number_cell(d, styles_.style_class(c_.style), date1904_));
    }
    case CellState::Type::Shared: {
      std::uint64_t i;
      if (!c_.has_v || !parse_uint(v, i) || i >= sst_.size()) return true;
      return sink_.cell(c_.row, c_.col,
                        CellValue::make_shared_text(sst_.at(static_cast<std::size_t>(i))));
    }
    default:
      break;
  }
  CellValue value;
  if (!cell_value(v, value)) return true;
  return sink_.cell(c_.row, c_.col, value);
}

// Reads the plain cells that follow straight from the buffer, without
// events or copies; false when the sink wants no more. Whatever is not a
// plain cell is left to the event path.
bool SheetCellReader::read_plain_cells() {
  CellAttributes attrs;
  std::optional<std::string_view> v;
  for (;;) {
    const std::string_view w = xml_.unread(4096);
    const char* const end = w.data() + w.size();
    const char* at = w.data();
    for (;;) {
      at = skip_xml_space(at, end);
      const char* next = match_plain_cell(at, end, cell_prefix_, attrs, v);
      if (!next) break;
      at = next;
      if (!start_cell(attrs, false)) continue;
      c_.has_v = v.has_value();
      if (!finish_cell(v.value_or(std::string_view()))) return false;
    }
    // White space alone is left for the event path: it may end the data.
    while (at > w.data() && is_xml_space(at[-1])) --at;
    const std::size_t done = static_cast<std::size_t>(at - w.data());
    xml_.consume(done);
    if (done == 0 || w.size() - done >= 1024) return true;
  }
}

Result<void> XlsxReader::stream_sheet(const SheetEntry& sheet, const std::string& label,
                                      CellSink& sink) {
  const ZipEntry* entry = opc_find_part(*zip_, sheet.part);
  if (!entry) return fail(label + ": its part " + sheet.part + " is missing");
  std::unique_ptr<ZipMemberReader> member;
  auto opened = open_part_xml(*zip_, *entry, member);
  if (!opened) return opened.failure();
  SheetCellReader reader(**opened, sheet.part, label, sst_, styles_, date1904_, sink);
  return reader.run();
}

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_xlsx(std::string_view path) {
  auto package = open_office_package(path);
  if (!package.zip) return package.failure;
  auto reader = std::make_unique<XlsxReader>(std::move(package.zip));
  if (auto r = reader->load(); !r) return r.failure();
  return std::unique_ptr<WorkbookReader>(std::move(reader));
}

}  // namespace tavok
