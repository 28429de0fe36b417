// Small helpers for the program's paths (local code page, backslashes).
#pragma once

#include <string>

namespace tovik {

// text without its last character when that character is ch; otherwise text
// unchanged. The trailing byte of a double-byte character is never taken for
// ch, so a name ending in such a character keeps both its bytes.
std::string RemoveTrailingChar(const std::string& text, char ch);

// text followed by ch unless its last character already is ch (a trailing
// byte of a double-byte character is not); an empty text gives ch alone.
std::string AddTrailingChar(const std::string& text, char ch);

}  // namespace tovik
