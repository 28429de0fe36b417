// Whole-text conversions between UTF-8 and the local code page for the
// platform layer, which stands below the XML library's own conversions.
#pragma once

#include <string>
#include <string_view>

namespace tovik::platform {

// The UTF-8 text in the local code page. Never fails: bad or unmappable input
// is substituted as the code-page primitives do. Zero bytes are kept.
std::string Utf8ToLocalText(const std::string& utf8);
// The local code-page text in UTF-8, with the same substitution rules.
std::string LocalToUtf8Text(const std::string& local);

// The length of the UTF-8 character at pos of s, with its code point in cp;
// 0 when no character starts there (an overlong form, a surrogate, a broken
// or cut sequence).
size_t Utf8CharAt(std::string_view s, size_t pos, char32_t* cp);

// True when utf8 is valid UTF-8 without zero bytes and converts to the local
// code page and back to itself ("¥" and "〜" do not: they come back as "\" and
// "～").
[[nodiscard]] bool LocalCodePageHolds(const std::string& utf8);

// The bytes of a native name (UTF-8, or any bytes a file name may hold) in the
// local code page without loss: a character that the code page cannot hold
// exactly becomes the byte 0xFF and six upper-case hex digits of its code
// point, a byte that belongs to no UTF-8 character becomes 0xFE and two. The
// code page 932 never uses 0xFE or 0xFF, not even as a lead byte, so no local
// text holds an escape by accident; ASCII is never escaped. Zero bytes are kept.
std::string Utf8ToLocalEscaped(const std::string& bytes);
// The inverse of Utf8ToLocalEscaped: its escapes restored, the rest converted
// as LocalToUtf8Text does. An escape that Utf8ToLocalEscaped would not have
// made (lower-case digits, an ASCII value, a character the code page holds,
// bytes that form a UTF-8 character) stays literal text, so that every native
// name has one local form and back.
std::string LocalEscapedToUtf8(const std::string& local);

// A local text in UTF-16, as the Windows calls take texts and paths: escapes
// restored (see Utf8ToLocalEscaped), the rest converted as LocalToUtf8Text
// does. Zero bytes are kept.
std::u16string LocalToUtf16(const std::string& local);
// UTF-16 from the system (a path, a window's text) in the local code page
// without loss: what the code page lacks is escaped as Utf8ToLocalEscaped
// does. A lone surrogate, which no UTF-8 holds, becomes U+FFFD first. Zero
// units are kept.
std::string Utf16ToLocalEscaped(const std::u16string& wide);

// A local text as the user is shown it, in UTF-8: up to its first zero byte,
// escapes restored, and a byte that belongs to no UTF-8 character shown as
// U+FFFD. Every view converts its texts with this.
std::string LocalToDisplayText(const std::string& local);

// text with its control characters (line breaks among them) written as \xNN,
// so that a message that quotes a name or a path stays on one line.
std::string OnOneLine(std::string_view text);

}  // namespace tovik::platform
