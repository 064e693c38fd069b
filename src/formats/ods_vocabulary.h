// The vocabulary of OpenDocument spreadsheet markup that the .ods reader
// acts on: its namespaces, the elements and attributes it knows by
// namespace and local name, and a cache of the kinds of the qualified names
// a document writes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formats/xml_pull.h"
#include "formats/xml_scan.h"

namespace tavok::ods {

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcextNs =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

enum class Ns : std::uint8_t { Other, Office, Table, Text, Calcext };

Ns ns_of_uri(std::string_view uri);

// The elements and attributes this reader acts on, by namespace and local
// name.
enum class El : std::uint8_t {
  Other,
  Spreadsheet,
  Table,
  Row,
  Cell,  // table:table-cell and table:covered-table-cell
  Para,  // text:p and text:h
  Space,
  Tab,
  LineBreak,
  List,  // text:list, text:list-item, text:list-header
  Annotation,
};

enum class At : std::uint8_t {
  Other,
  ColumnsRepeated,
  RowsRepeated,
  Name,
  ValueType,
  CalcValueType,
  Value,
  BooleanValue,
  DateValue,
  TimeValue,
  StringValue,
  Formula,
  SpaceCount,
};

El element_kind(Ns ns, std::string_view local);
At attribute_kind(Ns ns, std::string_view local);

// Equal names: the sizes and the last bytes first, which tell most apart.
inline bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && !a.empty() && a.back() == b.back() &&
         plain_xml::same_bytes(a.data(), b.data(), a.size());
}

// Classifies qualified names as written. Writers declare their prefixes once
// on the root element, so the answers for the few names a document uses are
// kept, which spares a walk over the namespace bindings for every element
// and attribute; they are dropped whenever a tag declares namespaces of its
// own, or such a tag's scope ends.
class NameKinds {
 public:
  El element(const XmlPullReader& xml) { return element(xml, xml.name()); }

  // The kind of an element named `q` at the reader's current position.
  El element(const XmlPullReader& xml, std::string_view q) {
    for (const Entry& e : elements_) {
      if (same_name(e.qname, q)) {
        return static_cast<El>(e.kind);
      }
    }
    auto uri = xml.lookup_namespace(xml_prefix(q));
    El kind = element_kind(uri ? ns_of_uri(*uri) : Ns::Other, xml_local_name(q));
    if (elements_.size() < kMaxEntries) {
      elements_.push_back({std::string(q), static_cast<std::uint8_t>(kind)});
    }
    return kind;
  }

  At attribute(const XmlPullReader& xml, std::string_view q) {
    for (const Entry& e : attributes_) {
      if (same_name(e.qname, q)) {
        return static_cast<At>(e.kind);
      }
    }
    std::string_view prefix = xml_prefix(q);
    Ns ns = Ns::Other;  // an unprefixed attribute is in no namespace
    if (!prefix.empty()) {
      auto uri = xml.lookup_namespace(prefix);
      if (uri) ns = ns_of_uri(*uri);
    }
    At kind = attribute_kind(ns, xml_local_name(q));
    if (attributes_.size() < kMaxEntries) {
      attributes_.push_back({std::string(q), static_cast<std::uint8_t>(kind)});
    }
    return kind;
  }

  void clear() {
    elements_.clear();
    attributes_.clear();
  }

 private:
  static constexpr std::size_t kMaxEntries = 48;
  struct Entry {
    std::string qname;
    std::uint8_t kind;
  };
  std::vector<Entry> elements_, attributes_;
};

// Whether an attribute declares a namespace ("xmlns" or "xmlns:p").
bool is_xmlns(std::string_view name);
bool declares_namespaces(const XmlPullReader& xml);

// XML white space.
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace tavok::ods
