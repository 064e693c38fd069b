// The quick listing of the tables of an .ods content.xml (scan_table_names)
// against the listing with the XML reader that it stands in for
// (list_table_names): on every ods fixture and on small documents whose
// markup the two could take apart differently, the same names, or the
// quick listing gives up, or both fail with the same message. Inside a
// table the quick listing only searches for the end tag, so a table that
// holds its own end tag's bytes elsewhere is the one way the two differ;
// those files are named here, and the one pass over the member declines
// them (ods_reader_test.cpp).
#include "formats/ods_table_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/ods_tables.h"
#include "formats/zip_archive.h"
#include "support/chunked_source.h"
#include "support/run_tool.h"

namespace tavok::test {
namespace {

using Names = std::vector<std::string>;

enum class Agreement {
  Same,         // both list the same names
  GivesUp,      // the quick listing leaves it to the XML reader
  SameFailure,  // both fail with the same message
  // The XML reader fails on damage inside a table, which the quick listing
  // passes over: it lists, or fails later (a deflate stream cut or garbled
  // past the markup that the XML reader stops at).
  TableDamage,
  Differs,  // both list, differently: a table's end tag bytes inside it
};

const char* agreement_name(Agreement a) {
  switch (a) {
    case Agreement::Same:
      return "Same";
    case Agreement::GivesUp:
      return "GivesUp";
    case Agreement::SameFailure:
      return "SameFailure";
    case Agreement::TableDamage:
      return "TableDamage";
    case Agreement::Differs:
      return "Differs";
  }
  return "?";
}

struct Listings {
  Result<ods::TableNameScan> scan = ods::TableNameScan::GaveUp;
  Names scanned;
  Result<Names> listed = Names{};
};

Agreement agreement(const Listings& l, std::string* why) {
  if (!l.scan) {
    *why = "scan: " + l.scan.error() + "; xml: " + (l.listed ? "listed" : l.listed.error());
    if (l.listed.ok()) return Agreement::Differs;
    return "content.xml: " + l.scan.error() == l.listed.error() ? Agreement::SameFailure
                                                                : Agreement::TableDamage;
  }
  if (*l.scan == ods::TableNameScan::GaveUp) return Agreement::GivesUp;
  if (!l.listed) {
    *why = l.listed.error();
    return Agreement::TableDamage;
  }
  auto join = [](const Names& n) {
    std::string s;
    for (const auto& x : n) s += "[" + x + "]";
    return s;
  };
  *why = "scan " + join(l.scanned) + ", xml " + join(*l.listed);
  return l.scanned == *l.listed ? Agreement::Same : Agreement::Differs;
}

template <class Source>
Listings list_both(Source make_source) {
  Listings l;
  {
    auto source = make_source();
    l.scan = ods::scan_table_names(*source, &l.scanned);
  }
  auto source = make_source();
  l.listed = ods::list_table_names(*source);
  return l;
}

TEST(OdsTableNames, QuickListingAgreesOnTheFixtures) {
  struct Case {
    std::string file;
    Agreement expected;
  };
  const Case cases[] = {
      {"values.ods", Agreement::Same},
      {"libre.ods", Agreement::Same},
      {"libre1904.ods", Agreement::Same},
      {"sheet_kinds.ods", Agreement::Same},
      {"whole_sheet.ods", Agreement::Same},
      {"spaces.ods", Agreement::Same},
      {"long.ods", Agreement::Same},
      {"formula_results.ods", Agreement::Same},
      {"prefixes.ods", Agreement::Same},
      {"plain_cells.ods", Agreement::Same},
      {"plain_cells_prefixed.ods", Agreement::Same},
      {"utf16.ods", Agreement::GivesUp},
      {"no_spreadsheet.ods", Agreement::GivesUp},
      {"text_document.ods", Agreement::GivesUp},
      {"damage_first.ods", Agreement::TableDamage},
      {"damage_middle.ods", Agreement::TableDamage},
      {"damage_last.ods", Agreement::TableDamage},
      {"xml_error.ods", Agreement::TableDamage},
      {"damage_between.ods", Agreement::GivesUp},
      {"cut_content.ods", Agreement::GivesUp},
      {"damage_crc.ods", Agreement::SameFailure},
      {"damage_crc_tail.ods", Agreement::Same},
      {"damage_cut_stream.ods", Agreement::TableDamage},
      {"damage_garbled_stream.ods", Agreement::TableDamage},
      {"damage_many_tables.ods", Agreement::Same},
      {"damage_many_tables_late.ods", Agreement::TableDamage},
      {"damage_open_comment.ods", Agreement::Same},
      {"damage_bare_name.ods", Agreement::GivesUp},
      {"encrypted.ods", Agreement::GivesUp},
      {"odd_markup.ods", Agreement::GivesUp},
      {"damage_comment_end.ods", Agreement::GivesUp},
      {"damage_spaced_end.ods", Agreement::Differs},
  };
  std::vector<std::string> covered;
  for (const auto& c : cases) {
    covered.push_back(c.file);
    auto zip = ZipArchive::open(fixture("ods/" + c.file));
    ASSERT_TRUE(zip.ok()) << c.file;
    const ZipEntry* content = (*zip)->find("content.xml");
    ASSERT_TRUE(content) << c.file;
    Listings l = list_both([&] {
      auto member = (*zip)->open_member(*content);
      EXPECT_TRUE(member.ok()) << c.file;
      return std::move(*member);
    });
    std::string why;
    EXPECT_STREQ(agreement_name(agreement(l, &why)), agreement_name(c.expected))
        << c.file << ": " << why;
  }
  // Every fixture with a content.xml is in the table.
  for (const auto& entry : std::filesystem::directory_iterator(fixture("ods"))) {
    const std::string name = entry.path().filename().string();
    auto zip = ZipArchive::open(entry.path().string());
    if (!zip.ok() || !(*zip)->find("content.xml")) continue;
    EXPECT_NE(std::find(covered.begin(), covered.end(), name), covered.end()) << name;
  }
}

std::string document(const std::string& spreadsheet, const std::string& attributes = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<office:document-content "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" " +
         attributes +
         " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\">"
         "<office:body><office:spreadsheet>" +
         spreadsheet + "</office:spreadsheet></office:body></office:document-content>";
}

std::string with_doctype(std::string doc, const std::string& doctype) {
  return doc.insert(doc.find("?>") + 2, doctype);
}

std::string table(const std::string& name, const std::string& content = "<table:table-row/>") {
  return "<table:table table:name=\"" + name + "\">" + content + "</table:table>";
}

TEST(OdsTableNames, QuickListingAgreesOnOddMarkup) {
  struct Case {
    std::string what, xml;
    Agreement expected;
    Names names;  // when both list
  };
  const Names ab = {"A", "B"};
  const Case cases[] = {
      {"plain", document(table("A") + table("B")), Agreement::Same, ab},
      {"empty table element", document("<table:table table:name=\"A\"/>" + table("B")),
       Agreement::Same, ab},
      {"a reference in a name",
       document(table("a&amp;b") + table("&#x42;")),
       Agreement::Same,
       {"a&b", "B"}},
      {"no name",
       document("<table:table>" + std::string("</table:table>") + table("B")),
       Agreement::Same,
       {"", "B"}},
      {"a comment holding a table", document(table("A") + "<!--" + table("X") + "-->" + table("B")),
       Agreement::Same, ab},
      // "<!-->" and "<!--->" open a comment that only a later "-->" ends;
      // "<?>" likewise a processing instruction.
      {"<!--> opens a comment", document("<!-->" + table("X") + "-->" + table("A") + table("B")),
       Agreement::Same, ab},
      {"<!---> opens a comment", document(table("A") + "<!--->" + table("X") + "-->" + table("B")),
       Agreement::Same, ab},
      {"<?> opens an instruction", document(table("A") + "<?>" + table("X") + "?>" + table("B")),
       Agreement::Same, ab},
      {"CDATA holding a table",
       document(table("A") + "<![CDATA[" + table("X") + "]]>" + table("B")), Agreement::Same, ab},
      {"quotes and > in values",
       document("<table:named-expressions a='\">' b=\"'>\"/>" + table("A") + table("B")),
       Agreement::Same, ab},
      {"no space between attributes",
       document("<table:table table:name=\"A\"x=\"1\"/>" + table("B")), Agreement::Same, ab},
      {"space around =", document("<table:table table:name = \"A\"/>" + table("B")),
       Agreement::Same, ab},
      // A table's own declarations end with it.
      {"declarations on a table",
       document("<table:table xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                "t:name=\"A\"><table:table-row/></table:table><t:table t:name=\"X\"/>" +
                table("B")),
       Agreement::Same, ab},
      {"the table prefix bound elsewhere",
       document(table("A") + "<x:table xmlns:x=\"urn:other\" x:name=\"X\"/>" + table("B")),
       Agreement::Same, ab},
      {"a default namespace",
       document("<table xmlns=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                "name=\"X\"/>" +
                table("A") + table("B")),
       Agreement::Same,
       {"", "A", "B"}},
      {"a DOCTYPE",
       with_doctype(document(table("A")), "<!DOCTYPE d SYSTEM \"x>y\">"),
       Agreement::Same,
       {"A"}},
      // The forms that the XML reader reads leniently or passes over.
      {"a bare attribute name before the table namespace",
       document(table("A") + table("B"), "bare"),
       Agreement::GivesUp,
       {}},
      {"an unquoted value",
       document("<table:named-expressions a=x\"y/>" + table("A")),
       Agreement::GivesUp,
       {}},
      {"an attribute without a name",
       document("<table:named-expressions =\"1\"/>" + table("A")),
       Agreement::GivesUp,
       {}},
      {"a DOCTYPE with an internal subset",
       with_doctype(document(table("A")), "<!DOCTYPE d [<!ENTITY e \"x\">]>"),
       Agreement::GivesUp,
       {}},
      {"no spreadsheet", "<office:document-content/>", Agreement::GivesUp, {}},
      {"a table inside a table",
       document(table("A", table("X")) + table("B")),
       Agreement::GivesUp,
       {}},
      {"the document cut",
       document(table("A") + table("B")).substr(0, 300),
       Agreement::GivesUp,
       {}},
  };
  for (const auto& c : cases) {
    for (std::size_t step : {std::size_t{1 << 20}, std::size_t{1}, std::size_t{7}}) {
      Listings l = list_both([&] { return std::make_unique<ChunkedSource>(c.xml, step); });
      std::string why;
      EXPECT_STREQ(agreement_name(agreement(l, &why)), agreement_name(c.expected))
          << c.what << " (" << step << " bytes a read): " << why;
      if (c.expected == Agreement::Same) {
        EXPECT_EQ(l.scanned, c.names) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace tavok::test
