// The _xHHHH_ escapes of SpreadsheetML text: a character that XML cannot
// carry (a control character, U+FFFE, U+FFFF) is written as "_x" and four
// hex digits and "_", and an underscore that would read as the start of
// such an escape is itself escaped as "_x005F_". The writer's escaping and
// the reader's decoding live side by side here so that they stay each
// other's inverse.
#pragma once

#include <string>
#include <string_view>

namespace tavok {

// The code unit of an escape _xHHHH_ starting at s[i], or -1.
int ooxml_escape_at(std::string_view s, std::size_t i);

// Appends `s` with its _xHHHH_ escapes decoded. A pair of escaped
// surrogates makes one character; a lone surrogate stays as written.
void append_ooxml_unescaped(std::string& out, std::string_view s);

// The escaped form of `text` for a writer that escapes control characters
// other than NUL itself: NUL, U+FFFE, U+FFFF and the underscores that would
// read as escapes. Sets `out` and returns true when anything needed
// escaping; false (and `out` untouched) when `text` can be written as it
// stands.
bool escape_ooxml_text(std::string_view text, std::string& out);

}  // namespace tavok
