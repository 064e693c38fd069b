// Decoding the 8-bit texts of Excel 5/95 workbooks, whose code page the
// CODEPAGE record names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavok {

class CodepageDecoder {
 public:
  // Code page 1252 when the workbook names none, or one the system cannot
  // convert.
  explicit CodepageDecoder(std::uint16_t codepage = 1252);
  ~CodepageDecoder();
  CodepageDecoder(const CodepageDecoder&) = delete;
  CodepageDecoder& operator=(const CodepageDecoder&) = delete;

  // Appends the UTF-8 form of `bytes`; bytes that do not decode become
  // U+FFFD.
  void append(std::string& out, std::string_view bytes);

 private:
  void append_multibyte(std::string& out, std::string_view bytes);
  void fill_from(void* converter);
  // Sets the UTF-8 of one byte value of a single-byte code page.
  void set_slot(int byte, std::string_view utf8);
  void set_slot(int byte, char32_t c);

  void* iconv_ = nullptr;  // iconv_t of a multi-byte code page
  bool ascii_ = true;      // bytes below 0x80 are ASCII
  // UTF-8 of each byte value of a single-byte code page (length in [0]).
  std::array<std::array<char, 5>, 256> table_{};
};

// Appends UTF-16LE code units as UTF-8 (unpaired surrogates become U+FFFD).
void append_utf16le(std::string& out, const char* data, std::size_t units);
// Appends Latin-1 bytes (the compressed form of BIFF8 texts) as UTF-8.
void append_latin1(std::string& out, const char* data, std::size_t count);

}  // namespace tavok
