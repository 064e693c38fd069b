#include "base/message_text.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavok {

std::string single_line_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t bad = utf8_first_invalid(text.substr(pos));
    std::string_view good = text.substr(pos, bad == kUtf8Valid ? text.size() - pos : bad);
    for (char c : good) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u >= 0x20 && u != 0x7F) {
        out.push_back(c);
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else {
        out += "\\u00";
        out.push_back(kLowerHexDigits[u >> 4]);
        out.push_back(kLowerHexDigits[u & 15]);
      }
    }
    if (bad == kUtf8Valid) break;
    out += "\xEF\xBF\xBD";
    pos += bad + 1;
  }
  return out;
}

}  // namespace tavok
