// XML parts of a package may be stored as UTF-16 (big- or little-endian,
// with or without a byte-order mark); the XML pull reader works on UTF-8.
// Utf16Source sits between a part and the reader: it looks at the first
// bytes as XML 1.0 (appendix F) tells a parser to, decodes UTF-16 to UTF-8
// as the data streams through, and passes anything else on untouched.
//
// Text that is not well-formed UTF-16 (an unpaired surrogate, an odd byte
// at the end) ends the reading with an error, as it does in other XML
// parsers; a byte offset in that message counts the UTF-8 bytes produced
// before the fault, like every offset the XML reader reports for the part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/byte_source.h"

namespace tavok {

enum class XmlEncoding { Utf8, Utf16Le, Utf16Be };

// The encoding that the first bytes of an XML document show (`head` holds
// at least its first two bytes, or all of a shorter one): a UTF-16
// byte-order mark, or a first character ('<', or white space before it)
// written as two bytes of which one is zero. UTF-8 text cannot hold a zero
// byte, so anything else is left to be read as UTF-8.
XmlEncoding sniff_xml_encoding(std::string_view head);

class Utf16Source final : public ByteSource {
 public:
  // Reads from `in`, which must outlive this source.
  explicit Utf16Source(ByteSource& in);
  // Reads from text in memory, which must outlive this source.
  explicit Utf16Source(std::string_view text);
  ~Utf16Source() override;
  Utf16Source(const Utf16Source&) = delete;
  Utf16Source& operator=(const Utf16Source&) = delete;

  Result<std::size_t> read(char* dst, std::size_t n) override;

  // True when reading failed because the text is not well-formed UTF-16,
  // rather than because the underlying source failed.
  bool malformed() const { return malformed_; }

 private:
  Result<std::size_t> first_read(char* dst, std::size_t n);
  // Decodes the next chunk of the underlying source into out_.
  Result<void> refill();
  // Decodes the whole code units at the front of raw_ onto out_, up to a
  // fault if there is one.
  void decode();
  void note_fault(const char* what);

  std::unique_ptr<ByteSource> owned_;  // the text source of the second constructor
  ByteSource& in_;
  XmlEncoding encoding_ = XmlEncoding::Utf8;
  bool sniffed_ = false;
  bool malformed_ = false;
  bool at_end_ = false;  // the underlying source has no more data
  std::string fault_;    // malformed text met, to be reported once out_ is delivered
  std::string failed_;   // once set, every read repeats it
  char head_[2] = {};    // the first bytes, when the first read asked for fewer
  std::size_t head_size_ = 0, head_pos_ = 0;

  // UTF-16 only: raw bytes read but not yet decoded (an incomplete code
  // unit or a high surrogate waiting for its pair stay at the front), and
  // decoded bytes not yet delivered.
  std::unique_ptr<char[]> raw_;
  std::size_t raw_size_ = 0;
  std::string out_;
  std::size_t out_pos_ = 0;
  std::uint64_t produced_ = 0;  // UTF-8 bytes decoded before out_
};

// The text of a whole XML document as UTF-8: UTF-16 decoded, anything else
// returned as it is.
Result<std::string> xml_text_as_utf8(std::string text);

}  // namespace tavok
