#include "formats/xml_pull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/xml_scan.h"
#include "support/chunked_source.h"

namespace tavok {
namespace {

using test::ChunkedSource;

class FailingSource final : public ByteSource {
 public:
  Result<std::size_t> read(char* dst, std::size_t n) override {
    if (calls_++ == 0) {
      const char* t = "<a>";
      std::size_t k = std::min<std::size_t>(n, 3);
      std::memcpy(dst, t, k);
      return k;
    }
    return fail("ZIP member x.xml is truncated");
  }

 private:
  int calls_ = 0;
};

// The event stream in a compact form: S(name a=v) for start tags, M() for
// empty tags, E() for end tags, T[] for text, U[] for unresolved text, C[]
// for CDATA, and !error at the end when reading stopped.
std::string events(XmlPullReader& r) {
  std::string out;
  for (;;) {
    XmlEvent e = r.next();
    switch (e) {
      case XmlEvent::StartTag:
      case XmlEvent::EmptyTag:
        out += e == XmlEvent::StartTag ? "S(" : "M(";
        out += r.name();
        for (const XmlAttribute& a : r.attributes()) {
          out += ' ';
          out += a.name;
          out += '=';
          out += a.raw_value;
        }
        out += ')';
        break;
      case XmlEvent::EndTag:
        out += "E(" + std::string(r.name()) + ")";
        break;
      case XmlEvent::Text:
        out += "T[" + std::string(r.text()) + "]";
        break;
      case XmlEvent::UnresolvedText:
        out += "U[" + std::string(r.text()) + "]";
        break;
      case XmlEvent::CData:
        out += "C[" + std::string(r.text()) + "]";
        break;
      case XmlEvent::End:
        return out;
      case XmlEvent::Error:
        return out + "!" + r.error();
    }
  }
}

struct Case {
  const char* xml;
  const char* expected;
};

const Case kCases[] = {
    {"<a/>", "M(a)"},
    {"\xEF\xBB\xBF<a>x</a>", "S(a)T[x]E(a)"},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a b='1' c=\"x>y\"/>",
     "M(a b=1 c=x>y)"},
    {"<x:a  x:b = \"2\" ><x:c/></x:a >", "S(x:a x:b=2)M(x:c)E(x:a)"},
    {"<a>1 &lt; 2 &amp;&amp; &quot;q&quot; &apos;&gt;</a>", "S(a)T[1 < 2 && \"q\" '>]E(a)"},
    {"<a>&#65;&#x42;&#x20AC;&#128512;</a>", "S(a)T[AB\xE2\x82\xAC\xF0\x9F\x98\x80]E(a)"},
    {"<a>x&nbsp;y</a>", "S(a)U[x&nbsp;y]E(a)"},
    {"<a>&#0;</a>", "S(a)U[&#0;]E(a)"},
    {"<a>&#xD800;</a>", "S(a)U[&#xD800;]E(a)"},
    {"<a>&#x110000;</a>", "S(a)U[&#x110000;]E(a)"},
    {"<a>AT&T</a>", "S(a)U[AT&T]E(a)"},
    {"<a>l1\r\nl2\rl3</a>", "S(a)T[l1\nl2\nl3]E(a)"},
    {"<a>one<!-- c <b> -->two<?pi x?>three</a>", "S(a)T[one]T[two]T[three]E(a)"},
    {"<a><![CDATA[<b>&amp;]]></a>", "S(a)C[<b>&amp;]E(a)"},
    {"<!DOCTYPE a [ <!ENTITY e \"boom]>\"> ]><a>&e;</a>", "S(a)U[&e;]E(a)"},
    {"<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a/>", "M(a)"},
    {"  <a/>  \n", "M(a)"},
    // Malformed attributes are passed over; the tag and the others stay.
    {"<a b=1/>", "M(a)"},
    {"<a b/>", "M(a)"},
    {"<a b c=\"2\" d=3 e='4' f = g/>", "M(a c=2 e=4)"},
    {"<a u=http://x/y><b/></a>", "S(a)M(b)E(a)"},
    // Errors stop reading.
    {"", "!no root element at byte 0"},
    {"<a><b></a>", "S(a)S(b)!mismatched end tag </a> (expected </b>) at byte 6"},
    {"<a>", "S(a)!unexpected end of data: element <a> is not closed at byte 3"},
    {"<a b=\"1></a>", "!unexpected end of data inside a tag at byte 0"},
    {"<a></a></b>", "S(a)E(a)!end tag </b> without a start tag at byte 7"},
    {"<a/><b/>", "M(a)!a second root element at byte 4"},
    {"junk<a/>", "!text before the root element at byte 0"},
    {"<a>\xC3</a>", "S(a)!invalid UTF-8 in text at byte 3"},
    {"<a><!-- x", "S(a)!unexpected end of data inside a comment at byte 9"},
    {"<a><![CDATA[x</a>", "S(a)!unexpected end of data inside a CDATA section at byte 3"},
    {"<a><!ELEMENT a ANY></a>", "S(a)!unknown markup declaration at byte 3"},
    {"\xFF\xFE<\0a\0/\0>\0", "M(a)"},
};

TEST(XmlPullReader, EventsInMemoryAndAcrossRefills) {
  for (const Case& c : kCases) {
    std::string xml(c.xml, std::strlen(c.xml));
    if (xml.rfind("\xFF\xFE", 0) == 0) xml.assign(c.xml, 10);
    XmlPullReader mem(xml);
    EXPECT_EQ(events(mem), c.expected) << "in memory: " << c.xml;
    for (std::size_t chunk : {1, 2, 3, 7}) {
      ChunkedSource src(xml, chunk);
      XmlPullReader r(src);
      std::string got = events(r);
      // Byte offsets of errors may differ by where a refill stopped; the
      // events and the description must not.
      std::string want = c.expected;
      auto strip = [](std::string s) {
        auto at = s.find(" at byte ");
        return at == std::string::npos ? s : s.substr(0, at);
      };
      EXPECT_EQ(strip(got), strip(want)) << "chunk " << chunk << ": " << c.xml;
    }
  }
}

TEST(XmlPullReader, EndAndErrorAreSticky) {
  XmlPullReader ok("<a/>");
  EXPECT_EQ(ok.next(), XmlEvent::EmptyTag);
  EXPECT_EQ(ok.next(), XmlEvent::End);
  EXPECT_EQ(ok.next(), XmlEvent::End);
  XmlPullReader bad("<a></b>");
  EXPECT_EQ(bad.next(), XmlEvent::StartTag);
  EXPECT_EQ(bad.next(), XmlEvent::Error);
  EXPECT_EQ(bad.next(), XmlEvent::Error);
}

TEST(XmlPullReader, SourceErrorIsReportedAsIs) {
  FailingSource src;
  XmlPullReader r(src);
  EXPECT_EQ(r.next(), XmlEvent::StartTag);
  EXPECT_EQ(r.next(), XmlEvent::Error);
  EXPECT_EQ(r.error(), "ZIP member x.xml is truncated");
}

TEST(XmlPullReader, NamespacesInScope) {
  XmlPullReader r(
      "<w xmlns='urn:main' xmlns:r='urn:rel'><s r:id='r1' id='x'/>"
      "<q:t xmlns:q='urn:main'><u xmlns='urn:other'/></q:t><v/></w>");
  ASSERT_EQ(r.next(), XmlEvent::StartTag);
  EXPECT_EQ(r.namespace_uri(), "urn:main");
  ASSERT_EQ(r.next(), XmlEvent::EmptyTag);
  EXPECT_EQ(r.local_name(), "s");
  EXPECT_EQ(r.namespace_uri(), "urn:main");
  ASSERT_EQ(r.attributes().size(), 2u);
  EXPECT_EQ(r.attribute_namespace(r.attributes()[0]), "urn:rel");
  EXPECT_EQ(r.attribute_namespace(r.attributes()[1]), "");
  EXPECT_EQ(r.raw_attribute("r:id").value_or("-"), "r1");
  EXPECT_EQ(r.raw_attribute_local("id").value_or("-"), "r1");
  EXPECT_FALSE(r.raw_attribute("id2").has_value());
  ASSERT_EQ(r.next(), XmlEvent::StartTag);
  EXPECT_EQ(r.name(), "q:t");
  EXPECT_EQ(r.local_name(), "t");
  EXPECT_EQ(r.namespace_uri(), "urn:main");
  ASSERT_EQ(r.next(), XmlEvent::EmptyTag);
  EXPECT_EQ(r.namespace_uri(), "urn:other");
  ASSERT_EQ(r.next(), XmlEvent::EndTag);
  EXPECT_EQ(r.namespace_uri(), "urn:main");
  EXPECT_EQ(r.depth(), 2u);
  ASSERT_EQ(r.next(), XmlEvent::EmptyTag);
  EXPECT_EQ(r.namespace_uri(), "urn:main");
  EXPECT_FALSE(r.lookup_namespace("q").has_value());
  EXPECT_EQ(r.lookup_namespace("xml").value_or(""), "http://www.w3.org/XML/1998/namespace");
  ASSERT_EQ(r.next(), XmlEvent::EndTag);
  EXPECT_EQ(r.next(), XmlEvent::End);
}

TEST(XmlPullReader, ResolveValue) {
  std::string out;
  EXPECT_TRUE(xml_resolve_value("a&amp;b&#x41;\tc\r\nd", out));
  EXPECT_EQ(out, "a&bA c d");
  EXPECT_FALSE(xml_resolve_value("&bogus;", out));
  EXPECT_FALSE(xml_resolve_value("\xC3", out));
}

TEST(XmlPullReader, LongTokensGrowTheBuffer) {
  // A text piece and an attribute value each larger than the initial buffer,
  // and a comment far larger still, which is passed over.
  std::string big(200000, 'x');
  std::string xml =
      "<a v=\"" + big + "\"><!--" + std::string(300000, 'c') + "-->" + big + "&amp;</a>";
  ChunkedSource src(xml, 4096);
  XmlPullReader r(src);
  ASSERT_EQ(r.next(), XmlEvent::StartTag);
  EXPECT_TRUE(r.raw_attribute("v").value_or("") == big);
  ASSERT_EQ(r.next(), XmlEvent::Text);
  EXPECT_TRUE(r.text() == big + "&");
  ASSERT_EQ(r.next(), XmlEvent::EndTag);
  EXPECT_EQ(r.next(), XmlEvent::End);
}

TEST(XmlPullReader, HelpersSplitQualifiedNames) {
  EXPECT_EQ(xml_local_name("x:c"), "c");
  EXPECT_EQ(xml_local_name("c"), "c");
  EXPECT_EQ(xml_prefix("x:c"), "x");
  EXPECT_EQ(xml_prefix("c"), "");
}

// The sifting search and the inline comparison against the library's, at
// every offset and length around the sixteen-byte blocks, with decoys that
// share the needle's first and last bytes.
TEST(XmlScan, FindBytesAndSameBytesAgreeWithTheLibrary) {
  const std::string needle = "</table:table>";
  const std::string decoy = "</table:tablx></table:tabl></table-table>";
  for (std::size_t size = 0; size <= 72; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      std::string hay;
      for (std::size_t i = 0; i < size; ++i) hay.push_back(decoy[(i + at) % decoy.size()]);
      if (at + needle.size() <= size) hay.replace(at, needle.size(), needle);
      const char* end = hay.data() + hay.size();
      const std::size_t want = std::string_view(hay).find(needle);
      const char* got = find_bytes(hay.data(), end, needle);
      EXPECT_EQ(got == end ? std::string::npos : static_cast<std::size_t>(got - hay.data()), want)
          << size << " " << at;
      for (std::size_t n = 0; at + n <= size && n <= needle.size(); ++n) {
        const std::string_view part(hay.data() + at, n);
        EXPECT_EQ(plain_xml::same_bytes(part.data(), needle.data(), n),
                  needle.compare(0, n, part) == 0)
            << size << " " << at << " " << n;
      }
    }
  }
}

}  // namespace
}  // namespace tavok
