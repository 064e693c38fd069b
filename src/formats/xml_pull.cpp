/*
 * Turns a byte source or text in memory into XML events, one for each call of next(). next() looks
 * at the first bytes from pos_ and hands over to a reader method, which parses in place in data_.
 * When a construct runs past len_, fill() slides the unread bytes to the front, enlarges a full
 * buffer and reads more; positions are therefore offsets, and views are built once the construct
 * is complete. Open elements form a stack of names beside a stack of namespace bindings, and an
 * element that ends is popped at the call after its event, so lookups during the event still see
 * it.
 */
#include "formats/xml_pull.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/utf8.h"
#include "formats/utf16_source.h"
#include "formats/xml_scan.h"

namespace tavok {

namespace {

// Doubling from here meets kMaxToken exactly after 12 steps: 64 KiB times 4096 is 256 MiB.
constexpr std::size_t kInitialBuffer = 64 * 1024;
// The most that one tag, text piece or CDATA section may hold: they are kept
// whole in the buffer.
constexpr std::size_t kMaxToken = std::size_t{256} << 20;
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

inline bool is_space(char c) {
  // Most bytes tested are name or value bytes: one comparison rules them out.
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

// Position of the ':' in a qualified name, or npos.
inline std::size_t colon_of(std::string_view name) {
  // The first colon decides: "a:b:c" has the prefix "a" and the local name "b:c".
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':') return i;
  }
  return std::string_view::npos;
}

// A name fit for a one-line message.
std::string printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 80)) {
    auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u >= 0x7f) ? '?' : c;
  }
  return out;
}

// Resolves the reference starting at raw[i] == '&', appending its
// character; advances i past the ';'. False when it cannot be resolved.
bool resolve_reference(std::string_view raw, std::size_t& i, std::string& out) {
  // The search runs to the end of raw, so a bare '&' pairs with any later ';'. In "a & b; c" the
  // reference reads " b" and is refused.
  std::size_t semi = raw.find(';', i + 1);
  if (semi == std::string_view::npos) return false;
  std::string_view ref = raw.substr(i + 1, semi - i - 1);
  i = semi + 1;
  // The size test makes *first below readable; "&#;" falls through to the named entities and fails
  // there.
  if (ref.size() >= 2 && ref[0] == '#') {
    std::uint32_t v = 0;
    const char* first = ref.data() + 1;
    const char* last = ref.data() + ref.size();
    int base = 10;
    // from_chars does not accept an "x" itself, so it is stepped over here: "&#x41;" parses "41"
    // in base 16 and gives 65, 'A'.
    if (*first == 'x') {
      base = 16;
      ++first;
      if (first == last) return false;
    }
    auto [p, ec] = std::from_chars(first, last, v, base);
    // Overflow shows in ec, trailing junk in p: "&#12a;" stops at 'a' and is refused.
    if (ec != std::errc() || p != last) return false;
    // Zero, values past the Unicode range and surrogate halves are refused; the last two have no
    // valid UTF-8 form.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    utf8_append(out, static_cast<char32_t>(v));
    return true;
  }
  if (ref == "lt") {
    out += '<';
  } else if (ref == "gt") {
    out += '>';
  } else if (ref == "amp") {
    out += '&';
  } else if (ref == "quot") {
    out += '"';
  } else if (ref == "apos") {
    out += '\'';
  } else {
    return false;
  }
  return true;
}

// Text with references resolved and line ends normalised (CR LF and lone CR
// become LF; in attribute values every tab, CR and LF becomes a space).
bool resolve_text(std::string_view raw, std::string& out, bool attribute) {
  out.clear();
  // Enough for the whole result: a reference is at least as long as the UTF-8 it stands for, and
  // line ends can only shrink.
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t j = i;
    while (j < raw.size() && raw[j] != '&' && raw[j] != '\r' &&
           !(attribute && (raw[j] == '\t' || raw[j] == '\n'))) {
      ++j;
    }
    // Copies the run of plain bytes in one go instead of byte by byte.
    out.append(raw.data() + i, j - i);
    if (j == raw.size()) break;
    char c = raw[j];
    // The resolved character goes to out and is not looked at again, so "&#10;" in an attribute
    // value stays a line feed while a literal one becomes a space.
    if (c == '&') {
      if (!resolve_reference(raw, j, out)) return false;
      i = j;
      continue;
    }
    // CR LF counts as one line end: "a\r\nb" gives "a\nb" in text and "a b" in an attribute value.
    if (c == '\r') {
      out += attribute ? ' ' : '\n';
      i = j + 1;
      if (i < raw.size() && raw[i] == '\n') ++i;
      continue;
    }
    out += ' ';  // tab or line feed in an attribute value
    i = j + 1;
  }
  return true;
}

}  // namespace

std::string_view xml_local_name(std::string_view qname) {
  std::size_t colon = colon_of(qname);
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string_view xml_prefix(std::string_view qname) {
  std::size_t colon = colon_of(qname);
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

// Also false when the result is not valid UTF-8. On a failed reference, out is left holding the
// part resolved before it.
bool xml_resolve_value(std::string_view raw, std::string& out) {
  if (!resolve_text(raw, out, true)) return false;
  return utf8_valid(out);
}

// The reader owns the decoder but not the source behind it; every read in fill() goes through the
// decoder.
XmlPullReader::XmlPullReader(ByteSource& source) : decoder_(std::make_unique<Utf16Source>(source)) {
  stream_from(*decoder_);
}

// For UTF-8 the caller's bytes serve as the buffer. With eof_ set from the start, fill() returns
// at once, so nothing is moved or copied and kMaxToken is not applied.
XmlPullReader::XmlPullReader(std::string_view text)
    : data_(text.data()), len_(text.size()), eof_(true) {
  // UTF-16 text is decoded as it is read, like a streamed part.
  if (sniff_xml_encoding(text.substr(0, 4)) != XmlEncoding::Utf8) {
    // Undoes the initialiser list: the raw UTF-16 bytes must not be parsed, and eof_ must be false
    // for fill() to read from the decoder.
    decoder_ = std::make_unique<Utf16Source>(text);
    len_ = 0;
    eof_ = false;
    stream_from(*decoder_);
  }
}

// Expects len_ and pos_ to be 0. The new buffer is uninitialised; only bytes below len_ may be
// read.
void XmlPullReader::stream_from(ByteSource& source) {
  source_ = &source;
  owned_.reset(new char[kInitialBuffer]);
  capacity_ = kInitialBuffer;
  data_ = owned_.get();
}

// Defined here because deleting decoder_ needs the complete Utf16Source, which the header only
// declares.
XmlPullReader::~XmlPullReader() = default;

// The offset comes from pos_, so callers leave or put pos_ where the message should point. A
// second call keeps the first message.
XmlEvent XmlPullReader::fail(std::string message) {
  if (state_ != XmlEvent::Error) {
    error_ = std::move(message);
    error_ += " at byte ";
    error_ += std::to_string(offset());
  }
  state_ = XmlEvent::Error;
  return state_;
}

// False means the end of data, a failed read or a token over the limit; source_error_ and
// too_large_ tell them apart. Even then the bytes may have been moved, so callers must recompute
// pointers and positions from pos_ and len_ after any call. keep_from must not exceed len_.
[[gnu::noinline]] bool XmlPullReader::fill(std::size_t keep_from) {
  if (eof_ || !source_) return false;
  char* buf = owned_.get();
  if (keep_from > 0) {
    std::memmove(buf, buf + keep_from, len_ - keep_from);
    len_ -= keep_from;
    // Keeps offset() unchanged by the move: with keep_from and pos_ at 100, base_offset_ gains 100
    // and pos_ drops to 0.
    base_offset_ += keep_from;
    pos_ = pos_ >= keep_from ? pos_ - keep_from : 0;
  }
  // Still full after the move, so the construct being kept takes up the whole buffer.
  if (len_ == capacity_) {
    if (capacity_ >= kMaxToken) {
      // Setting eof_ makes every later fill() fail too, so the callers' loops end.
      too_large_ = true;
      eof_ = true;
      return false;
    }
    std::size_t grown = std::min(capacity_ * 2, kMaxToken);
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buf, len_);
    owned_ = std::move(bigger);
    capacity_ = grown;
    buf = owned_.get();
    data_ = buf;
  }
  // There is room for at least one byte here, so a result of 0 stands for the end of data and not
  // for an empty request.
  auto got = source_->read(buf + len_, capacity_ - len_);
  if (!got) {
    source_error_ = got.error();
    eof_ = true;
    return false;
  }
  if (*got == 0) {
    eof_ = true;
    return false;
  }
  len_ += *got;
  return true;
}

// Loops because one read may bring fewer bytes than are missing. On false, the bytes that are left
// stay available from pos_.
bool XmlPullReader::ensure(std::size_t n) {
  while (len_ - pos_ < n) {
    if (!fill(pos_)) return false;
  }
  return true;
}

// The order matters: a token over the limit and a failed read also look like the end of data, so
// they are tested before the input is called truncated. The text in inside is used for the last
// case alone.
XmlEvent XmlPullReader::end_of_data(const char* inside) {
  if (too_large_) return fail("a tag or text piece larger than 256 MiB");
  if (!source_error_.empty()) {
    std::string m = source_error_;
    source_error_.clear();
    // The source's own description stands alone; no byte offset is added.
    // Text that does not decode is malformed XML, not a failing source.
    error_ = std::move(m);
    source_failed_ = !decoder_ || !decoder_->malformed();
    state_ = XmlEvent::Error;
    return state_;
  }
  return fail(std::string("unexpected end of data ") + inside);
}

// Must not be called with no element open. Lowering open_names_used_ frees the name while the
// string keeps its size for the next push.
void XmlPullReader::pop_element() {
  std::uint32_t n = open_.back();
  open_.pop_back();
  open_names_used_ -= n;
  // A binding carries the depth of its element: after leaving depth 3, open_.size() is 2, and the
  // bindings of depth 3 go.
  while (nbindings_ > 0 && bindings_[nbindings_ - 1].depth > open_.size()) {
    --nbindings_;
    ++ns_generation_;
  }
}

// Copies the name, since the view into the buffer dies with the next fill(). attrs_ must already
// hold the tag's attributes, as the namespace declarations are taken from there.
void XmlPullReader::push_element(std::string_view name) {
  // open_names_ is used as raw storage: its size is the room available, and open_names_used_ marks
  // the end of the live names.
  if (open_names_.size() < open_names_used_ + name.size()) {
    open_names_.resize(2 * (open_names_used_ + name.size()));
  }
  std::memcpy(open_names_.data() + open_names_used_, name.data(), name.size());
  open_names_used_ += name.size();
  open_.push_back(static_cast<std::uint32_t>(name.size()));
  if (!declares_namespace_) return;
  for (const XmlAttribute& a : attrs_) {
    std::string_view n = a.name;
    if (n.size() < 5 || std::memcmp(n.data(), "xmlns", 5) != 0) continue;
    std::string_view prefix;
    if (n.size() == 5) {
      prefix = {};
    } else if (n[5] == ':') {
      prefix = n.substr(6);
    } else {
      // read_tag() sets declares_namespace_ on the first five letters alone, so a name such as
      // "xmlnsfoo" gets this far and is dropped.
      continue;
    }
    // Reusing an old slot keeps the memory of its two strings, which saves allocations when
    // declarations come and go.
    if (nbindings_ == bindings_.size()) bindings_.emplace_back();
    Binding& b = bindings_[nbindings_++];
    b.prefix.assign(prefix);
    // A value that does not resolve is bound as written, so the prefix still counts as declared.
    if (!xml_resolve_value(a.raw_value, b.uri)) b.uri.assign(a.raw_value);
    // The element is already on open_, so this is its own depth: 1 for the root.
    b.depth = open_.size();
    ++ns_generation_;
  }
}

std::optional<std::string_view> XmlPullReader::lookup_namespace(std::string_view prefix) const {
  // Searches from the innermost binding outwards, so a redeclared prefix hides the outer one. An
  // xmlns="" is stored as an empty URI and hides an outer default in the same way.
  for (std::size_t i = nbindings_; i > 0; --i) {
    const Binding& b = bindings_[i - 1];
    if (b.prefix == prefix) return std::string_view(b.uri);
  }
  // An undeclared default namespace means "no namespace", which is an answer; other undeclared
  // prefixes give nullopt.
  if (prefix.empty()) return std::string_view();
  if (prefix == "xml") return kXmlNamespace;
  return std::nullopt;
}

std::string_view XmlPullReader::namespace_uri() const {
  // An undeclared prefix and no namespace look the same here; lookup_namespace() tells them apart.
  return lookup_namespace(prefix()).value_or(std::string_view());
}

std::string_view XmlPullReader::attribute_namespace(const XmlAttribute& attr) const {
  std::string_view prefix = xml_prefix(attr.name);
  if (prefix.empty()) return {};
  return lookup_namespace(prefix).value_or(std::string_view());
}

std::optional<std::string_view> XmlPullReader::raw_attribute(std::string_view qname) const {
  // attrs_ is cleared by the next read_tag(), not by other events, so ask only during a start or
  // empty tag. If a name is repeated, the first one is returned.
  for (const XmlAttribute& a : attrs_) {
    if (a.name == qname) return a.raw_value;
  }
  return std::nullopt;
}

std::optional<std::string_view> XmlPullReader::raw_attribute_local(std::string_view local) const {
  for (const XmlAttribute& a : attrs_) {
    // Declarations take part as well: xmlns:r="..." matches the local name "r".
    if (xml_local_name(a.name) == local) return a.raw_value;
  }
  return std::nullopt;
}

[[gnu::noinline]] XmlEvent XmlPullReader::next() {
  if (state_ == XmlEvent::End || state_ == XmlEvent::Error) return state_;
  // The last event ended an element that was kept open for its lookups; it must go before anything
  // else is read, or the parent would not be on top.
  if (pending_pop_) {
    pending_pop_ = false;
    pop_element();
  }
  if (!started_) {
    started_ = true;
    // The result is not needed: a document shorter than three bytes fails the length test below
    // and is parsed as it is.
    ensure(3);
    if (len_ - pos_ >= 3 && std::memcmp(data_ + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
  }
  // Inside this loop, XmlEvent::End from a helper means "nothing to report, go on". The real end
  // of the document is declared only here, by setting state_.
  for (;;) {
    if (pos_ >= len_ && !fill(pos_)) {
      // One of the first two cases of end_of_data() applies, so the empty text is not shown.
      if (!source_error_.empty() || too_large_) return end_of_data("");
      if (!open_.empty()) {
        std::string_view top = top_name();
        return fail("unexpected end of data: element <" + printable(top) + "> is not closed");
      }
      if (!seen_root_) return fail("no root element");
      state_ = XmlEvent::End;
      return state_;
    }
    if (data_[pos_] != '<') {
      XmlEvent e = read_text();
      if (e == XmlEvent::End) continue;  // text outside the root element, passed over
      return e;
    }
    if (!ensure(2)) return end_of_data("after '<'");
    char c = data_[pos_ + 1];
    if (c == '/') return read_end_tag();
    if (c == '?') {
      // Starts two bytes in, so that the '?' of the opening "<?" cannot also close it, as in
      // "<?>".
      if (!skip_until("?>", 2)) return end_of_data("inside a processing instruction");
      continue;
    }
    if (c == '!') {
      XmlEvent e = read_markup_decl();
      if (e == XmlEvent::End) continue;  // a comment or DOCTYPE, passed over
      return e;
    }
    return read_tag();
  }
}

std::string_view XmlPullReader::unread(std::size_t want) {
  if (state_ == XmlEvent::End || state_ == XmlEvent::Error || !started_) return {};
  // Does the pop that next() would have done, so that depth() and the open names are those of the
  // element the unread bytes lie in.
  if (pending_pop_) {
    pending_pop_ = false;
    pop_element();
  }
  if (len_ - pos_ < want) ensure(want);  // short only at the end of the data
  return std::string_view(data_ + pos_, len_ - pos_);
}

bool XmlPullReader::skip_until(std::string_view terminator, std::size_t from) {
  // Passes over a construct whose content is not needed, without keeping it
  // in the buffer: only the last few bytes are carried over between reads.
  std::size_t scan = pos_ + from;
  for (;;) {
    if (scan < len_) {
      const void* hit = memmem(data_ + scan, len_ - scan, terminator.data(), terminator.size());
      if (hit) {
        pos_ = static_cast<std::size_t>(static_cast<const char*>(hit) - data_) + terminator.size();
        return true;
      }
    }
    // Keeps one byte less than the terminator, in case it is split between reads. For "-->" and
    // len_ 100, keep is 98, so a "--" at the end is joined by the '>' that follows. It does not go
    // back before scan, where the opening bytes are.
    std::size_t keep =
        std::max(scan, std::max(len_, terminator.size() - 1) - (terminator.size() - 1));
    keep = std::min(keep, len_);
    pos_ = keep;
    if (!fill(keep)) {
      pos_ = len_;
      return false;
    }
    // fill() moved the kept bytes to the front, so the search goes on from there.
    scan = 0;
  }
}

[[gnu::noinline]] XmlEvent XmlPullReader::read_markup_decl() {
  if (!ensure(4)) return end_of_data("inside markup");
  if (data_[pos_ + 2] == '-' && data_[pos_ + 3] == '-') {
    // Starts after the "<!--", whose dashes must not count towards the "-->".
    if (!skip_until("-->", 4)) return end_of_data("inside a comment");
    return XmlEvent::End;
  }
  // Nine bytes is the length of both "<![CDATA[" and "<!DOCTYPE".
  if (!ensure(9)) return end_of_data("inside markup");
  if (std::memcmp(data_ + pos_, "<![CDATA[", 9) == 0) {
    if (open_.empty()) return fail("CDATA section outside the root element");
    std::size_t scan = pos_ + 9;
    for (;;) {
      const void* hit = scan < len_ ? memmem(data_ + scan, len_ - scan, "]]>", 3) : nullptr;
      if (hit) {
        std::size_t end = static_cast<std::size_t>(static_cast<const char*>(hit) - data_);
        std::string_view body(data_ + pos_ + 9, end - pos_ - 9);
        pos_ = end + 3;
        if (std::memchr(body.data(), '\r', body.size())) {
          resolve_text(body, scratch_, false);  // no references in CDATA: only line ends
          body = scratch_;
        }
        if (!utf8_valid(body)) return fail("invalid UTF-8 in a CDATA section");
        text_ = body;
        return XmlEvent::CData;
      }
      // Remembers how much was searched, then resumes two bytes earlier: if 20 bytes ended in
      // "]]", the search goes on at 18 and finds the "]]>" once the '>' arrives.
      std::size_t done = len_ - pos_;
      if (!fill(pos_)) return end_of_data("inside a CDATA section");
      scan = pos_ + (done >= 2 ? done - 2 : 0);
    }
  }
  if (std::memcmp(data_ + pos_, "<!DOCTYPE", 9) == 0) {
    if (seen_root_) return fail("DOCTYPE after the root element");
    // Passed over whole, internal subset included; nothing in it is used.
    std::size_t p = pos_ + 9;
    // A '>' ends the declaration only outside quotes and brackets: in <!DOCTYPE r [<!ENTITY a
    // "]>">]> the last one does.
    char quote = 0;
    int brackets = 0;
    for (;;) {
      if (p >= len_) {
        std::size_t done = p - pos_;
        // quote and brackets carry all that is needed, so the bytes already scanned are dropped
        // and a long subset does not enlarge the buffer.
        pos_ = p;
        if (!fill(p)) return end_of_data("inside a DOCTYPE");
        (void)done;
        p = pos_;
        continue;
      }
      char c = data_[p++];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        if (brackets > 0) --brackets;
      } else if (c == '>' && brackets == 0) {
        pos_ = p;
        return XmlEvent::End;
      }
    }
  }
  return fail("unknown markup declaration");
}

[[gnu::noinline]] XmlEvent XmlPullReader::read_text() {
  // One pass finds the end of the piece and notes whether it needs more
  // than a view into the buffer: references, carriage returns, non-ASCII
  // bytes (to be validated). Most pieces in a sheet are a few digits.
  std::size_t scan = pos_;
  std::size_t end;
  unsigned flags = 0;
  for (;;) {
    const char* p = scan_text(data_ + scan, data_ + len_, flags);
    if (p < data_ + len_) {
      end = static_cast<std::size_t>(p - data_);
      break;
    }
    // The bytes searched so far hold no '<', so the scan resumes behind them, counted from the new
    // pos_.
    std::size_t done = len_ - pos_;
    if (!fill(pos_)) {
      if (!source_error_.empty() || too_large_) return end_of_data("");
      // Running out of data is no error here: the piece is reported, and the next call of next()
      // decides whether an element is still open.
      end = len_;
      break;
    }
    scan = pos_ + done;
  }
  // Built after the last fill(), which could have moved the bytes.
  std::string_view raw(data_ + pos_, end - pos_);
  pos_ = end;
  if (open_.empty()) {
    // Outside the root element only white space belongs; it is passed over.
    for (char c : raw) {
      if (!is_space(c)) {
        // Steps back so that the reported offset is the start of the piece.
        pos_ -= raw.size();
        return fail(seen_root_ ? "text after the root element" : "text before the root element");
      }
    }
    return XmlEvent::End;
  }
  // The common case: a view into the buffer, without a copy.
  if (!(flags & kTextSpecial)) {
    text_ = raw;
  } else if (resolve_text(raw, scratch_, false)) {
    text_ = scratch_;
  } else {
    text_ = raw;
    return XmlEvent::UnresolvedText;
  }
  // Checks the resolved text; pieces without non-ASCII bytes skip the check.
  if ((flags & kTextHigh) && !utf8_valid(text_)) {
    pos_ -= raw.size();
    return fail("invalid UTF-8 in text");
  }
  return XmlEvent::Text;
}

// Parses the whole tag from the buffer. Wherever the data runs out, the inner loop breaks, fill()
// keeps everything from '<', and parsing starts over, because the views in attrs_ would point to
// the old place. pos_ stays on the '<' until the tag is complete.
[[gnu::noinline]] XmlEvent XmlPullReader::read_tag() {
  for (;;) {
    attrs_.clear();
    declares_namespace_ = false;
    std::size_t p = pos_ + 1;
    const std::size_t start = p;
    p = static_cast<std::size_t>(scan_name_end(data_ + p, data_ + len_, false) - data_);
    bool complete = false;
    bool empty = false;
    // A name that reaches len_ may go on in the next read, so it is not judged yet.
    if (p < len_) {
      if (p == start) return fail("a tag without a name");
      std::size_t name_end = p;
      for (;;) {
        while (p < len_ && is_space(data_[p])) ++p;
        if (p >= len_) break;
        char c = data_[p];
        if (c == '>') {
          ++p;
          complete = true;
          break;
        }
        if (c == '/') {
          // The byte after '/' has not been read yet: get more before deciding.
          if (p + 1 >= len_) break;
          if (data_[p + 1] != '>') return fail("'/' not followed by '>' in a tag");
          p += 2;
          complete = true;
          empty = true;
          break;
        }
        std::size_t an = p;
        p = static_cast<std::size_t>(scan_name_end(data_ + p, data_ + len_, true) - data_);
        if (p >= len_) break;
        std::size_t an_end = p;
        if (an_end == an) return fail("an attribute without a name");
        while (p < len_ && is_space(data_[p])) ++p;
        if (p >= len_) break;
        // A malformed attribute (a bare name, or a value without quotes) is
        // passed over; the tag and its other attributes still count.
        if (data_[p] != '=') continue;
        ++p;
        while (p < len_ && is_space(data_[p])) ++p;
        if (p >= len_) break;
        char q = data_[p];
        if (q != '"' && q != '\'') {
          // A '/' ends the value only before '>': b=x/y is skipped whole, b=1/> stops at the "/>".
          // A '/' as the last byte read runs p up to len_, which leads to a refill.
          while (p < len_ && !is_space(data_[p]) && data_[p] != '>' &&
                 !(data_[p] == '/' && p + 1 < len_ && data_[p + 1] == '>'))
            ++p;
          if (p >= len_) break;
          continue;
        }
        const char* close = scan_for(data_ + p + 1, data_ + len_, q);
        // No closing quote in the data so far.
        if (close == data_ + len_) break;
        std::size_t ce = static_cast<std::size_t>(close - data_);
        if (data_[an] == 'x' && an_end - an >= 5 && std::memcmp(data_ + an, "xmlns", 5) == 0) {
          declares_namespace_ = true;
        }
        attrs_.push_back(XmlAttribute{std::string_view(data_ + an, an_end - an),
                                      std::string_view(data_ + p + 1, ce - p - 1)});
        p = ce + 1;
      }
      if (complete) {
        name_ = std::string_view(data_ + start, name_end - start);
        colon_ = colon_of(name_);
        // Must be tested before push_element(), which makes open_ non-empty.
        if (open_.empty()) {
          if (seen_root_) return fail("a second root element");
          seen_root_ = true;
        }
        pos_ = p;
        push_element(name_);
        // No EndTag follows an empty element, so the next call pops it; until then depth() and its
        // own declarations hold.
        if (empty) pending_pop_ = true;
        return empty ? XmlEvent::EmptyTag : XmlEvent::StartTag;
      }
    }
    if (!fill(pos_)) return end_of_data("inside a tag");
  }
}

[[gnu::noinline]] XmlEvent XmlPullReader::read_end_tag() {
  // Nearly always the end tag closes the open element and is written
  // without white space: compare it with that name directly.
  if (!open_.empty()) {
    std::string_view top = top_name();
    std::size_t close = pos_ + 2 + top.size();
    // Looks for '>' just where the open name would end, which also proves that many bytes are in
    // the buffer. A longer name, white space or missing data goes to the slower path below.
    if (close < len_ && data_[close] == '>') {
      const char* at = data_ + pos_ + 2;
      std::size_t i = 0;
      while (i < top.size() && at[i] == top[i]) ++i;
      if (i == top.size()) {
        name_ = std::string_view(at, top.size());
        colon_ = colon_of(name_);
        pos_ = close + 1;
        pending_pop_ = true;
        return XmlEvent::EndTag;
      }
    }
  }
  std::size_t scan = pos_ + 2;
  for (;;) {
    const char* gt = scan < len_ ? scan_for(data_ + scan, data_ + len_, '>') : data_ + len_;
    if (gt != data_ + len_) {
      std::size_t end = static_cast<std::size_t>(gt - data_);
      std::string_view name(data_ + pos_ + 2, end - pos_ - 2);
      while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
      if (open_.empty()) return fail("end tag </" + printable(name) + "> without a start tag");
      std::string_view top = top_name();
      // Trailing white space has been cut off, so "</row >" closes "row"; otherwise the names must
      // match byte for byte, prefix included.
      if (name != top) {
        return fail("mismatched end tag </" + printable(name) + "> (expected </" + printable(top) +
                    ">)");
      }
      name_ = name;
      colon_ = colon_of(name);
      pos_ = end + 1;
      pending_pop_ = true;
      return XmlEvent::EndTag;
    }
    // The '>' is a single byte and cannot be split, so the search resumes exactly where it
    // stopped.
    std::size_t done = len_ - pos_;
    if (!fill(pos_)) return end_of_data("inside an end tag");
    scan = pos_ + done;
  }
}

}  // namespace tavok
