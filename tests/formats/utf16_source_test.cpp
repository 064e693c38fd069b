/*
 * Checks that XML in UTF-16 reads exactly like the same XML in UTF-8. utf16() encodes a UTF-8 text
 * in either byte order, with or without a byte-order mark, and events() turns all that an
 * XmlPullReader reports into one string, so two readings compare as text. The UTF-8 reading from
 * memory is the reference; the encoded bytes are then read from memory or through a ChunkedSource
 * whose piece size puts breaks inside characters. Further tests cover the guess from the first
 * bytes, malformed input and the decoding of whole texts.
 */
#include "formats/utf16_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/utf8.h"
#include "formats/xml_pull.h"
#include "support/chunked_source.h"

namespace tavok {
namespace {

using test::ChunkedSource;

// Writes one 16-bit code unit, so `u` must be at most 0xFFFF; utf16() splits larger code points
// into two units first.
void put_unit(std::string& out, char32_t u, bool le) {
  char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
  out += le ? lo : hi;
  out += le ? hi : lo;
}

// UTF-8 text as UTF-16, with a byte-order mark when asked.
std::string utf16(std::string_view utf8, bool le, bool bom) {
  std::string out;
  if (bom) put_unit(out, 0xFEFF, le);
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = utf8_next(utf8, i);
    // Code points past 0xFFFF become a surrogate pair. U+1F600 minus 0x10000 is 0xF600: its upper
    // ten bits are 0x3D and its lower ten 0x200, which gives D83D DE00.
    if (c >= 0x10000) {
      put_unit(out, 0xD800 + ((c - 0x10000) >> 10), le);
      put_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), le);
    } else {
      put_unit(out, c, le);
    }
  }
  return out;
}

// Everything the reader reports, in a compact form.
std::string events(XmlPullReader& r) {
  std::string out;
  for (;;) {
    XmlEvent e = r.next();
    // The event's number goes first, so equal text reported as different events does not compare
    // equal.
    out += std::to_string(static_cast<int>(e)) + "(";
    switch (e) {
      case XmlEvent::StartTag:
      case XmlEvent::EmptyTag:
        out += r.name();
        // Attribute values are compared raw, before entities are replaced.
        for (const XmlAttribute& a : r.attributes()) {
          out += ' ' + std::string(a.name) + '=' + std::string(a.raw_value);
        }
        break;
      case XmlEvent::EndTag:
        out += r.name();
        break;
      case XmlEvent::Text:
      case XmlEvent::UnresolvedText:
      case XmlEvent::CData:
        out += r.text();
        break;
      // End and Error are the two ways out of the loop; nothing is read after an error.
      case XmlEvent::End:
        return out + ")";
      case XmlEvent::Error:
        return out + r.error() + (r.source_failed() ? " [source]" : "") + ")";
    }
    out += ")";
  }
}

std::string events_of(std::string_view text) {
  XmlPullReader r(text);
  return events(r);
}

// The third document has a mismatched end tag, so error messages must agree too. The fourth
// declares UTF-16LE but is also read as UTF-8 and big-endian: the declared name must not override
// what the bytes are.
const char* const kDocuments[] = {
    "<a/>",
    "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\r\n"
    "<x:w xmlns:x=\"urn:x\"><x:t a='\xC3\xA9'>caf\xC3\xA9 &amp; \xE6\x97\xA5\xE6\x9C\xAC</x:t>"
    "<x:t>\xF0\x9F\x98\x80 \xF0\x90\x80\x80</x:t><!-- \xE2\x82\xAC --><![CDATA[<&>]]></x:w>",
    "  \n<root>text before an error</rot>",
    "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?><a>&nbsp;</a>",
};

TEST(Utf16Source, DecodedPartsReadLikeTheirUtf8Form) {
  for (const char* doc : kDocuments) {
    const std::string want = events_of(doc);
    for (bool le : {true, false}) {
      for (bool bom : {true, false}) {
        const std::string bytes = utf16(doc, le, bom);
        std::string label = std::string(le ? "LE" : "BE") + (bom ? " with BOM: " : ": ") + doc;
        EXPECT_EQ(events_of(bytes), want) << "in memory, " << label;
        // Pieces of 1, 3 and 5 bytes break inside a code unit, and pieces of 2 break between the
        // halves of a surrogate pair.
        for (std::size_t chunk : {1, 2, 3, 5, 1 << 20}) {
          ChunkedSource src(bytes, chunk);
          XmlPullReader r(src);
          EXPECT_EQ(events(r), want) << "chunk " << chunk << ", " << label;
        }
      }
    }
  }
}

// Parts far larger than one buffer, with and without a byte-order mark,
// handed out whole or in small pieces.
TEST(Utf16Source, LargePartsReadWhole) {
  std::string doc = "<a>";
  // The loop makes about 449,000 bytes of UTF-8, or 778,000 as UTF-16, so the two larger piece
  // sizes below exceed the whole part.
  for (int i = 0; i < 20000; ++i)
    doc += "<b k='" + std::to_string(i) + "'>\xC3\xA9\xF0\x9F\x98\x80</b>";
  doc += "</a>";
  const std::string want = events_of(doc);
  for (bool le : {true, false}) {
    for (bool bom : {true, false}) {
      for (std::size_t chunk : {7, 1 << 16, 1 << 20, 1 << 24}) {
        ChunkedSource src(utf16(doc, le, bom), chunk);
        XmlPullReader r(src);
        EXPECT_EQ(events(r), want) << le << bom << " chunk " << chunk;
      }
    }
  }
}

TEST(Utf16Source, SniffsTheFirstBytes) {
  struct Case {
    std::string head;
    XmlEncoding expected;
  };
  // The explicit lengths keep the zero bytes, at which a plain literal would end. Without a mark,
  // the side on which the zero stands next to "<" or white space gives the byte order; whatever
  // fits no pattern, even an empty head, counts as UTF-8.
  const Case cases[] = {
      {std::string("\xFF\xFE<\0", 4), XmlEncoding::Utf16Le},
      {std::string("\xFE\xFF\0<", 4), XmlEncoding::Utf16Be},
      {std::string("<\0?\0", 4), XmlEncoding::Utf16Le},
      {std::string("\0<\0?", 4), XmlEncoding::Utf16Be},
      {std::string(" \0<\0", 4), XmlEncoding::Utf16Le},
      {std::string("\0\n\0<", 4), XmlEncoding::Utf16Be},
      {"\xEF\xBB\xBF<", XmlEncoding::Utf8},
      {"<?xm", XmlEncoding::Utf8},
      {"<", XmlEncoding::Utf8},
      {"", XmlEncoding::Utf8},
      {std::string("x\0", 2), XmlEncoding::Utf8},  // not a way an XML document can begin
      {std::string("\0\0\xFE\xFF", 4), XmlEncoding::Utf8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniff_xml_encoding(c.head), c.expected) << testing::PrintToString(c.head);
  }
}

// Text that is not well-formed UTF-16 stops reading with a description
// whose offset counts the UTF-8 bytes decoded before the fault; it is an
// XML error, not a failing source.
TEST(Utf16Source, MalformedTextIsAnXmlError) {
  // D800 is followed by "y" instead of a low surrogate. The offset is 4 for "<a>x": the byte-order
  // mark is not counted. In the next text the é takes two bytes, hence 5.
  const std::string lone_high =
      utf16("<a>x", true, true) + std::string("\x00\xD8", 2) + utf16("y</a>", true, false);
  const std::string lone_low =
      utf16("<a>\xC3\xA9", false, false) + std::string("\xDC\x00", 2) + utf16("</a>", false, false);
  const std::string high_at_end = utf16("<a/>", true, false) + std::string("\x3D\xD8", 2);
  const std::string odd_byte = utf16("<a/>", true, true) + " ";
  struct Case {
    const std::string& bytes;
    const char* expected;
  };
  const Case cases[] = {
      {lone_high, "S(a)!invalid UTF-16 (an unpaired surrogate) at byte 4"},
      {lone_low, "S(a)!invalid UTF-16 (an unpaired surrogate) at byte 5"},
      {high_at_end, "M(a)!invalid UTF-16 (an unpaired surrogate) at byte 4"},
      {odd_byte, "M(a)!UTF-16 text that ends inside a character at byte 4"},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {1, 3, 1 << 20}) {
      ChunkedSource src(c.bytes, chunk);
      XmlPullReader r(src);
      std::string got;
      // Text events are passed over, so the result does not depend on how much text is reported
      // before the fault.
      for (XmlEvent e = r.next(); e != XmlEvent::End; e = r.next()) {
        if (e == XmlEvent::Error) {
          got += "!" + r.error();
          EXPECT_FALSE(r.source_failed());
          break;
        }
        if (e == XmlEvent::StartTag) got += "S(" + std::string(r.name()) + ")";
        if (e == XmlEvent::EmptyTag) got += "M(" + std::string(r.name()) + ")";
      }
      EXPECT_EQ(got, c.expected) << "chunk " << chunk;
    }
  }
}

TEST(Utf16Source, WholeTextsDecode) {
  EXPECT_EQ(*xml_text_as_utf8(utf16("<a>\xC3\xA9</a>", false, true)), "<a>\xC3\xA9</a>");
  EXPECT_EQ(*xml_text_as_utf8("<a>\xC3\xA9</a>"), "<a>\xC3\xA9</a>");
  EXPECT_EQ(*xml_text_as_utf8(""), "");
  // The extra "!" is half a code unit, so the whole conversion fails instead of returning the part
  // before it.
  EXPECT_FALSE(xml_text_as_utf8(utf16("<a/>", true, false) + "!").ok());
}

}  // namespace
}  // namespace tavok
