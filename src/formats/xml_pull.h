// A small, fast XML pull reader. It reads from a ByteSource (a streamed ZIP
// member) or from text in memory through a buffer of its own and reports one
// event at a time. Names, attribute values and text are string_views into
// that buffer (or into a scratch string when references had to be
// resolved); they are valid until the next call of next().
//
// What it does:
// - start, empty-element and end tags, names exactly as written (prefix
//   included); local_name() and namespace lookup for matching by namespace;
// - attributes as raw values (references not resolved); resolve_value()
//   resolves them;
// - text pieces (all character data between two markup constructs) with the
//   five predefined entities and numeric character references resolved and
//   line ends normalised; a piece holding a reference that cannot be
//   resolved (an undefined entity such as &nbsp;, a bad number) is reported
//   as XmlEvent::UnresolvedText, and reading goes on;
// - CDATA sections as their own text event;
// - comments, processing instructions, the XML declaration and a DOCTYPE
//   (with any internal subset) passed over: no DTD processing, no external
//   entities, no entity expansion beyond the predefined ones;
// - a UTF-8 byte-order mark at the start skipped; UTF-16 input decoded to
//   UTF-8 as it is read (Utf16Source), so that byte offsets in messages
//   count bytes of the decoded text.
// A well-formedness error (an unclosed tag, a mismatched end tag, invalid
// UTF-8 in text, the end of data inside markup or an open element, a
// failing source) ends reading: next() returns XmlEvent::Error from then on
// and error() describes it in one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_source.h"

namespace tavok {

class Utf16Source;

enum class XmlEvent {
  StartTag,        // <a ...>
  EmptyTag,        // <a .../>  (no EndTag follows)
  EndTag,          // </a>
  Text,            // character data, references resolved
  UnresolvedText,  // character data holding a reference that cannot be resolved
  CData,           // the content of <![CDATA[...]]>
  End,             // the end of the document (reported again on every later call)
  Error,           // reading stopped; see error()
};

struct XmlAttribute {
  std::string_view name;       // qualified name as written
  std::string_view raw_value;  // between the quotes, references unresolved
};

// The part of a qualified name after its prefix ("c" for "x:c" and "c").
std::string_view xml_local_name(std::string_view qname);
// The prefix of a qualified name ("x" for "x:c", empty for "c").
std::string_view xml_prefix(std::string_view qname);

// Resolves the predefined entities and numeric character references of an
// attribute value and normalises its white space (tab, CR, LF to space) as
// XML requires, appending the result to `out` (which is cleared first).
// Returns false when a reference cannot be resolved.
bool xml_resolve_value(std::string_view raw, std::string& out);

class XmlPullReader {
 public:
  // Reads from `source` (which must outlive the reader).
  explicit XmlPullReader(ByteSource& source);
  // Reads from text in memory (which must outlive the reader); no copy.
  explicit XmlPullReader(std::string_view text);
  ~XmlPullReader();
  XmlPullReader(const XmlPullReader&) = delete;
  XmlPullReader& operator=(const XmlPullReader&) = delete;

  XmlEvent next();

  // StartTag, EmptyTag, EndTag: the element's qualified name as written.
  std::string_view name() const { return name_; }
  [[gnu::always_inline]] std::string_view local_name() const {
    return colon_ == std::string_view::npos ? name_ : name_.substr(colon_ + 1);
  }
  // The prefix of name() ("" when it has none).
  [[gnu::always_inline]] std::string_view prefix() const {
    return colon_ == std::string_view::npos ? std::string_view() : name_.substr(0, colon_);
  }
  // The namespace URI of the current element's prefix in scope (empty for
  // no namespace). Valid for StartTag, EmptyTag and EndTag.
  std::string_view namespace_uri() const;
  // The namespace URI bound to `prefix` at the current element ("" for the
  // default namespace); nullopt when the prefix is not declared. "xml" is
  // always bound.
  std::optional<std::string_view> lookup_namespace(std::string_view prefix) const;

  // StartTag, EmptyTag: the attributes in document order (xmlns
  // declarations included).
  const std::vector<XmlAttribute>& attributes() const { return attrs_; }
  // The raw value of the attribute with exactly this qualified name.
  std::optional<std::string_view> raw_attribute(std::string_view qname) const;
  // The raw value of the first attribute with this local name, whatever its
  // prefix.
  std::optional<std::string_view> raw_attribute_local(std::string_view local) const;
  // The namespace URI of an attribute of the current tag (empty for an
  // unprefixed attribute, which has no namespace).
  std::string_view attribute_namespace(const XmlAttribute& attr) const;

  // Text, UnresolvedText, CData: the piece. For UnresolvedText it is the raw
  // text with its references left as written.
  std::string_view text() const { return text_; }

  // Elements open around the current position; during a StartTag, EmptyTag
  // or EndTag event it counts that element.
  std::size_t depth() const { return open_.size(); }

  // Error: the description, such as "mismatched end tag </row> (expected
  // </sheetData>) at byte 1234".
  const std::string& error() const { return error_; }

  // True when reading stopped because the source failed (error() is then
  // the source's own description) rather than on malformed XML.
  bool source_failed() const { return source_failed_; }

  // Changes whenever a namespace declaration comes into or goes out of
  // scope, so that callers can cache what they looked up.
  [[gnu::always_inline]] std::uint64_t namespace_generation() const { return ns_generation_; }

  // Bytes of the document consumed so far.
  std::uint64_t offset() const { return base_offset_ + pos_; }

  // For a caller that reads one frequent, simple construct faster itself
  // than through events (the cells of a sheet): the bytes not read yet, at
  // least `want` of them where the document has that many, or nothing once
  // reading has ended. Call it only after next() returned a tag or text
  // event; the views of that event may not survive the call. The bytes stay
  // valid until the next call of next(), unread() or consume().
  std::string_view unread(std::size_t want);
  // Marks the first `n` bytes of unread() as read. The caller vouches that
  // they hold only elements opened and closed within them, declaring no
  // namespaces, and text that needs no resolving and is valid UTF-8: what
  // next() would have read without an error or a change of state.
  void consume(std::size_t n) { pos_ += n; }

 private:
  struct Binding {
    std::string prefix;
    std::string uri;
    std::size_t depth;
  };

  XmlEvent fail(std::string message);
  // Reads through a buffer of its own from `source`.
  void stream_from(ByteSource& source);
  // Discards [0, keep_from) and reads more data after what is kept.
  bool fill(std::size_t keep_from);
  // Makes at least n bytes available from pos_; false at the end of data.
  bool ensure(std::size_t n);
  XmlEvent end_of_data(const char* inside);
  bool skip_until(std::string_view terminator, std::size_t from);
  XmlEvent read_tag();
  XmlEvent read_end_tag();
  XmlEvent read_text();
  XmlEvent read_markup_decl();  // <! ... : comment, CDATA, DOCTYPE
  void push_element(std::string_view name);
  void pop_element();
  std::string_view top_name() const {
    return std::string_view(open_names_.data() + open_names_used_ - open_.back(), open_.back());
  }

  std::unique_ptr<Utf16Source> decoder_;  // between the given source and the reader
  ByteSource* source_ = nullptr;
  std::unique_ptr<char[]> owned_;
  std::size_t capacity_ = 0;
  const char* data_ = nullptr;
  std::size_t len_ = 0;
  std::size_t pos_ = 0;
  std::uint64_t base_offset_ = 0;
  bool eof_ = false;
  bool started_ = false;
  bool seen_root_ = false;
  bool pending_pop_ = false;
  bool declares_namespace_ = false;  // the current tag has an xmlns attribute         // an
                                     // EmptyTag or EndTag was the last event
  XmlEvent state_ = XmlEvent::Text;  // End or Error once reached

  std::string_view name_;
  std::size_t colon_ = std::string_view::npos;  // position of ':' in name_
  std::string_view text_;
  std::vector<XmlAttribute> attrs_;
  std::string scratch_;
  std::string error_;

  // Names of open elements, one after another, and their lengths.
  std::string open_names_;
  std::size_t open_names_used_ = 0;
  std::vector<std::uint32_t> open_;
  std::vector<Binding> bindings_;  // slots beyond nbindings_ are kept for reuse
  std::size_t nbindings_ = 0;
  std::string source_error_;
  bool source_failed_ = false;
  bool too_large_ = false;  // a token outgrew kMaxToken
  std::uint64_t ns_generation_ = 0;
};

}  // namespace tavok
