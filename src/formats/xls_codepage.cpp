#include "formats/xls_codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/utf8.h"

namespace tavok {

namespace {

struct CodepageName {
  std::uint16_t codepage;
  const char* iconv_name;
  bool multibyte;
};

// Code page numbers as workbooks store them, and the converter for each.
constexpr CodepageName kCodepages[] = {
    {367, "ASCII", false},          {437, "CP437", false},
    {737, "CP737", false},          {775, "CP775", false},
    {850, "CP850", false},          {852, "CP852", false},
    {855, "CP855", false},          {857, "CP857", false},
    {858, "CP858", false},          {860, "CP860", false},
    {861, "CP861", false},          {862, "CP862", false},
    {863, "CP863", false},          {864, "CP864", false},
    {865, "CP865", false},          {866, "CP866", false},
    {869, "CP869", false},          {874, "CP874", false},
    {932, "CP932", true},           {936, "CP936", true},
    {949, "CP949", true},           {950, "CP950", true},
    {1250, "CP1250", false},        {1251, "CP1251", false},
    {1252, "CP1252", false},        {1253, "CP1253", false},
    {1254, "CP1254", false},        {1255, "CP1255", false},
    {1256, "CP1256", false},        {1257, "CP1257", false},
    {1258, "CP1258", false},        {1361, "JOHAB", true},
    {10000, "MACINTOSH", false},    {10001, "SHIFT_JIS", true},
    {10007, "MAC-CYRILLIC", false}, {10029, "MAC-CENTRALEUROPE", false},
    {10079, "MACINTOSH", false},    {32768, "MACINTOSH", false},
    {32769, "CP1252", false},
};

// Apple's Icelandic is Mac Roman with six bytes changed. glibc's MAC-IS
// follows an older table that lacks Ý and ý and takes Đ for Ð, so the page
// is built from Mac Roman here.
struct ByteOverride {
  std::uint16_t codepage;
  unsigned char byte;
  char32_t c;
};
constexpr ByteOverride kOverrides[] = {
    {10079, 0xA0, 0x00DD}, {10079, 0xDC, 0x00D0}, {10079, 0xDD, 0x00F0},
    {10079, 0xDE, 0x00DE}, {10079, 0xDF, 0x00FE}, {10079, 0xE0, 0x00FD},
};

const CodepageName* find_codepage(std::uint16_t cp) {
  for (const auto& c : kCodepages) {
    if (c.codepage == cp) return &c;
  }
  return nullptr;
}

void append_replacement(std::string& out) {
  out += "\xEF\xBF\xBD";
}

// Windows-1252 at 0x80-0x9F (elsewhere it is Latin-1); the five bytes it
// leaves undefined keep their C1 code points, as Windows maps them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

CodepageDecoder::CodepageDecoder(std::uint16_t codepage) {
  const CodepageName* cp = find_codepage(codepage);
  // The default code page is built in, so the common case needs no
  // converter to be loaded.
  if (cp && cp->codepage != 1252 && cp->codepage != 32769) {
    iconv_t cd = iconv_open("UTF-8", cp->iconv_name);
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      if (cp->multibyte) {
        iconv_ = cd;
        return;
      }
      fill_from(cd);
      for (const ByteOverride& o : kOverrides) {
        if (o.codepage == codepage) set_slot(o.byte, o.c);
      }
      return;
    }
  }
  for (int b = 0; b < 256; ++b) {
    set_slot(b, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char32_t>(b));
  }
  ascii_ = true;
}

void CodepageDecoder::set_slot(int byte, std::string_view utf8) {
  table_[byte][0] = static_cast<char>(utf8.size());
  std::memcpy(table_[byte].data() + 1, utf8.data(), utf8.size());
}

void CodepageDecoder::set_slot(int byte, char32_t c) {
  std::string utf8;
  utf8_append(utf8, c);
  set_slot(byte, utf8);
}

// Fills the table of a single-byte code page from `converter`, one byte
// value at a time, and closes the converter.
void CodepageDecoder::fill_from(void* converter) {
  auto cd = static_cast<iconv_t>(converter);
  ascii_ = true;
  for (int b = 0; b < 256; ++b) {
    std::string utf8;
    char in = static_cast<char>(b);
    char buf[8];
    char* ip = &in;
    std::size_t il = 1;
    char* op = buf;
    std::size_t ol = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A combining code page (1258) holds a base letter back in case a
    // combining mark follows; the final flush releases it.
    if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0 &&
        iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<std::size_t>(-1)) {
      utf8.assign(buf, static_cast<std::size_t>(op - buf));
    }
    if (utf8.empty() || utf8.size() > 4) utf8 = "\xEF\xBF\xBD";
    set_slot(b, utf8);
    if (b < 0x80 && !(utf8.size() == 1 && utf8[0] == static_cast<char>(b))) ascii_ = false;
  }
  iconv_close(cd);
}

CodepageDecoder::~CodepageDecoder() {
  if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
}

void CodepageDecoder::append(std::string& out, std::string_view bytes) {
  if (iconv_) {
    append_multibyte(out, bytes);
    return;
  }
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80 && ascii_) {
      out += ch;
    } else {
      const auto& slot = table_[b];
      out.append(slot.data() + 1, static_cast<std::size_t>(slot[0]));
    }
  }
}

void CodepageDecoder::append_multibyte(std::string& out, std::string_view bytes) {
  auto cd = static_cast<iconv_t>(iconv_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* ip = const_cast<char*>(bytes.data());
  std::size_t il = bytes.size();
  char buf[1024];
  while (il > 0) {
    char* op = buf;
    std::size_t ol = sizeof buf;
    std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.append(buf, static_cast<std::size_t>(op - buf));
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An invalid or incomplete sequence: one replacement, then go on
      // after the offending byte.
      append_replacement(out);
      ++ip;
      --il;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* op = buf;
  std::size_t ol = sizeof buf;
  iconv(cd, nullptr, nullptr, &op, &ol);
  out.append(buf, static_cast<std::size_t>(op - buf));
}

void append_utf16le(std::string& out, const char* data, std::size_t units) {
  const auto* u = reinterpret_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = static_cast<char32_t>(u[2 * i] | (u[2 * i + 1] << 8));
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      char32_t d = static_cast<char32_t>(u[2 * i + 2] | (u[2 * i + 3] << 8));
      if (d >= 0xDC00 && d <= 0xDFFF) {
        utf8_append(out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
        ++i;
        continue;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    utf8_append(out, c);
  }
}

void append_latin1(std::string& out, const char* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    auto b = static_cast<unsigned char>(data[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
}

}  // namespace tavok
