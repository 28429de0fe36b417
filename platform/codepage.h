// Conversion between a code page's byte strings and UTF-16, the one primitive
// that every character-set conversion of the program stands on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovik::platform {

inline constexpr unsigned kCodePageUtf8 = 65001;

// The code page of every narrow string of the program: a build setting, 932
// (Shift_JIS) by default, on every platform; never the machine's ANSI code
// page, which a Windows set to another language gives otherwise.
unsigned LocalCodePage();

// True when b starts a double-byte character in the local code page (as
// IsDBCSLeadByte does). Its trailing byte may be any of 0x40 to 0xFC, the
// backslash and ASCII letters included, and must never be taken alone.
[[nodiscard]] bool IsLocalLeadByte(unsigned char b);

// The length in bytes (1 or 2) of the character at pos of a local-code-page
// text. A lead byte takes the next byte only when that byte can follow it
// (as the code-page conversion reads the pair); otherwise it stands alone.
size_t LocalCharLength(std::string_view text, size_t pos);

// True when the last character of a local-code-page text (not merely its last
// byte, which may trail a lead byte) is ch.
[[nodiscard]] bool LastCharIs(std::string_view text, char ch);

// The local-code-page text with the case of its letters folded as NTFS
// folds names: two texts name one file there exactly when their folded forms
// are equal. ASCII A to Z become a to z, and each double-byte letter that has
// a case (full-width Latin, Greek, Cyrillic, Roman numerals) becomes its small
// letter, spelled as the code-page conversion spells it. Every other
// character stays as it is: a trailing byte is never folded on its own, and
// half-width katakana and kana have no case.
[[nodiscard]] std::string LocalFoldCase(std::string_view text);

// True when a and b are one text but for letter case, as LocalFoldCase folds it.
[[nodiscard]] bool LocalEqualsIgnoringCase(std::string_view a, std::string_view b);

// Converts the zero-terminated source, terminator included, from codePage to
// UTF-16. With targetCount 0 it only counts. Returns the number of units
// written (or needed), or 0 for an unknown code page or a target too small.
// Never fails on malformed input: a bad UTF-8 sequence becomes U+FFFD, a bad
// double-byte sequence the code page's default Unicode character (U+30FB for 932).
int CodePageToUtf16(unsigned codePage, const char* source, char16_t* target, int targetCount);

// Converts the zero-terminated UTF-16 source, terminator included, to
// codePage. With targetCount 0 it only counts. Returns the number of bytes
// written (or needed), or 0 for an unknown code page or a target too small.
// A character the code page cannot hold becomes its default character ("?"
// for 932); a lone surrogate becomes U+FFFD in UTF-8.
int Utf16ToCodePage(unsigned codePage, const char16_t* source, char* target, int targetCount);

}  // namespace tovik::platform
