#include "formats/utf16_source.h"

#include <algorithm>
#include <cstring>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavok {

namespace {

constexpr std::size_t kRawSize = 64 * 1024;
constexpr const char* kUnpaired = "invalid UTF-16 (an unpaired surrogate)";

bool starts_document(unsigned char c) {
  return c == '<' || is_xml_space(static_cast<char>(c));
}

std::size_t bom_size(std::string_view head) {
  if (head.size() < 2) return 0;
  auto b0 = static_cast<unsigned char>(head[0]);
  auto b1 = static_cast<unsigned char>(head[1]);
  return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) ? 2 : 0;
}

}  // namespace

XmlEncoding sniff_xml_encoding(std::string_view head) {
  if (head.size() < 2) return XmlEncoding::Utf8;
  auto b0 = static_cast<unsigned char>(head[0]);
  auto b1 = static_cast<unsigned char>(head[1]);
  if (b0 == 0xFF && b1 == 0xFE) return XmlEncoding::Utf16Le;
  if (b0 == 0xFE && b1 == 0xFF) return XmlEncoding::Utf16Be;
  if (b0 == 0 && starts_document(b1)) return XmlEncoding::Utf16Be;
  if (b1 == 0 && starts_document(b0)) return XmlEncoding::Utf16Le;
  return XmlEncoding::Utf8;
}

Utf16Source::Utf16Source(ByteSource& in) : in_(in) {}

Utf16Source::Utf16Source(std::string_view text)
    : owned_(std::make_unique<TextByteSource>(text)), in_(*owned_) {}

Utf16Source::~Utf16Source() = default;

void Utf16Source::note_fault(const char* what) {
  fault_ = std::string(what) + " at byte " + std::to_string(produced_ + out_.size());
}

Result<std::size_t> Utf16Source::first_read(char* dst, std::size_t n) {
  sniffed_ = true;
  // Two bytes tell the encoding. They are read straight into the caller's
  // buffer, so that UTF-8, the usual case, is never copied; a caller asking
  // for less gets them through head_.
  char* buf = n >= 2 ? dst : head_;
  const std::size_t want = n >= 2 ? std::min(n, kRawSize) : 2;
  std::size_t got = 0;
  while (got < 2) {
    auto r = in_.read(buf + got, want - got);
    if (!r) return r;
    if (*r == 0) {
      at_end_ = true;
      break;
    }
    got += *r;
  }
  std::string_view head(buf, got);
  encoding_ = sniff_xml_encoding(head);
  if (encoding_ == XmlEncoding::Utf8) {
    if (buf == dst) return got;
    head_size_ = got;
    return read(dst, n);
  }
  // The byte-order mark is not part of the text.
  std::size_t skip = bom_size(head);
  raw_.reset(new char[kRawSize]);
  raw_size_ = got - skip;
  std::memcpy(raw_.get(), buf + skip, raw_size_);
  return read(dst, n);
}

void Utf16Source::decode() {
  const auto* p = reinterpret_cast<const unsigned char*>(raw_.get());
  const bool le = encoding_ == XmlEncoding::Utf16Le;
  auto unit = [&](std::size_t at) -> char32_t {
    return le ? static_cast<char32_t>(p[at] | (p[at + 1] << 8))
              : static_cast<char32_t>((p[at] << 8) | p[at + 1]);
  };
  std::size_t i = 0;
  const std::size_t len = raw_size_;
  out_.reserve(out_.size() + len / 2 * 3);
  while (len - i >= 2) {
    char32_t u = unit(i);
    if (u < 0x80) {
      out_.push_back(static_cast<char>(u));
      i += 2;
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (len - i < 4) break;  // its pair is still to come
      char32_t v = unit(i + 2);
      if (v < 0xDC00 || v > 0xDFFF) {
        note_fault(kUnpaired);
        break;
      }
      utf8_append(out_, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
      i += 4;
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      note_fault(kUnpaired);
      break;
    }
    utf8_append(out_, u);
    i += 2;
  }
  raw_size_ = len - i;
  std::memmove(raw_.get(), raw_.get() + i, raw_size_);
}

// The text decoded before a fault is delivered first; the fault is
// reported by the read after it.
Result<void> Utf16Source::refill() {
  produced_ += out_.size();
  out_.clear();
  out_pos_ = 0;
  while (out_.empty() && fault_.empty()) {
    // A full buffer (the first read can fill it) is decoded before more
    // is read.
    if (!at_end_ && raw_size_ < kRawSize) {
      auto got = in_.read(raw_.get() + raw_size_, kRawSize - raw_size_);
      if (!got) return got.failure();
      if (*got == 0) at_end_ = true;
      raw_size_ += *got;
    }
    decode();
    if (at_end_ && fault_.empty()) {
      if (raw_size_ % 2 != 0) {
        note_fault("UTF-16 text that ends inside a character");
      } else if (raw_size_ != 0) {
        note_fault(kUnpaired);
      }
      break;
    }
  }
  if (out_.empty() && !fault_.empty()) {
    malformed_ = true;
    failed_ = fault_;
    return fail(failed_);
  }
  return {};
}

Result<std::size_t> Utf16Source::read(char* dst, std::size_t n) {
  if (!failed_.empty()) return fail(failed_);
  if (n == 0) return std::size_t{0};
  if (!sniffed_) return first_read(dst, n);
  if (encoding_ == XmlEncoding::Utf8) {
    if (head_pos_ == head_size_) return in_.read(dst, n);
    std::size_t k = std::min(n, head_size_ - head_pos_);
    std::memcpy(dst, head_ + head_pos_, k);
    head_pos_ += k;
    return k;
  }
  if (out_pos_ == out_.size()) {
    if (auto r = refill(); !r) return r.failure();
    if (out_.empty()) return std::size_t{0};
  }
  std::size_t k = std::min(n, out_.size() - out_pos_);
  std::memcpy(dst, out_.data() + out_pos_, k);
  out_pos_ += k;
  return k;
}

Result<std::string> xml_text_as_utf8(std::string text) {
  if (sniff_xml_encoding(std::string_view(text).substr(0, 4)) == XmlEncoding::Utf8) return text;
  Utf16Source source{std::string_view(text)};
  std::string out;
  char buf[16384];
  for (;;) {
    auto got = source.read(buf, sizeof buf);
    if (!got) return got.failure();
    if (*got == 0) return out;
    out.append(buf, *got);
  }
}

}  // namespace tavok
