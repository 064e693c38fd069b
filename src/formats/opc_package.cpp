#include "formats/opc_package.h"

#include "base/ascii.h"
#include "formats/xml_pull.h"

namespace tavok {

std::string_view opc_type_name(std::string_view type) {
  std::size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string opc_rels_name(std::string_view part) {
  std::size_t slash = part.rfind('/');
  std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
  std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
  std::string out(folder);
  out += "_rels/";
  out += name;
  out += ".rels";
  return out;
}

namespace {}  // namespace

std::string opc_resolve_target(std::string_view source, std::string_view target) {
  // Fragments and queries are not part of a part name.
  std::size_t cut = target.find_first_of("#?");
  if (cut != std::string_view::npos) target = target.substr(0, cut);
  std::string path;
  if (!target.empty() && (target[0] == '/' || target[0] == '\\')) {
    path.assign(target.substr(1));
  } else {
    std::size_t slash = source.rfind('/');
    if (slash != std::string_view::npos) path.assign(source.substr(0, slash + 1));
    path.append(target);
  }
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    std::string seg = path.substr(start, end - start);
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      std::string decoded;
      for (std::size_t i = 0; i < seg.size(); ++i) {
        if (seg[i] == '%' && i + 2 < seg.size() && hex_digit_value(seg[i + 1]) >= 0 &&
            hex_digit_value(seg[i + 2]) >= 0) {
          decoded +=
              static_cast<char>(hex_digit_value(seg[i + 1]) * 16 + hex_digit_value(seg[i + 2]));
          i += 2;
        } else {
          decoded += seg[i];
        }
      }
      segments.push_back(std::move(decoded));
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& s : segments) {
    if (!out.empty()) out += '/';
    out += s;
  }
  return out;
}

const ZipEntry* opc_find_part(const ZipArchive& zip, std::string_view part) {
  return zip.find_loose(part);
}

Result<std::vector<OpcRelationship>> opc_read_relationships(const ZipArchive& zip,
                                                            std::string_view source) {
  std::vector<OpcRelationship> rels;
  const std::string name = opc_rels_name(source);
  const ZipEntry* entry = opc_find_part(zip, name);
  if (!entry) return rels;
  auto member = zip.open_member(*entry);
  if (!member) return member.failure();
  XmlPullReader xml(**member);
  std::string value;
  for (;;) {
    XmlEvent e = xml.next();
    if (e == XmlEvent::End) break;
    if (e == XmlEvent::Error) {
      if (xml.source_failed()) return fail(xml.error());
      return fail("XML error in " + name + ": " + xml.error());
    }
    if ((e != XmlEvent::StartTag && e != XmlEvent::EmptyTag) ||
        xml.local_name() != "Relationship") {
      continue;
    }
    OpcRelationship rel;
    for (const XmlAttribute& a : xml.attributes()) {
      if (!xml_resolve_value(a.raw_value, value)) value.assign(a.raw_value);
      if (a.name == "Id") {
        rel.id = value;
      } else if (a.name == "Type") {
        rel.type = value;
      } else if (a.name == "Target") {
        rel.target = value;
      } else if (a.name == "TargetMode") {
        rel.external = value == "External";
      }
    }
    if (!rel.external) rel.target = opc_resolve_target(source, rel.target);
    rels.push_back(std::move(rel));
  }
  return rels;
}

}  // namespace tavok
