// Whole-text conversions between UTF-8 and the local code page for the
// platform layer, which stands below the XML library's own conversions.
#pragma once

#include <string>

namespace tovik::platform {

// The UTF-8 text in the local code page. Never fails: bad or unmappable input
// is substituted as the code-page primitives do. Zero bytes are kept.
std::string Utf8ToLocalText(const std::string& utf8);
// The local code-page text in UTF-8, with the same substitution rules.
std::string LocalToUtf8Text(const std::string& local);

// True when utf8 is valid UTF-8 without zero bytes and every character of it
// has a place in the local code page (nothing would become a default character).
bool LocalCodePageHolds(const std::string& utf8);

}  // namespace tovik::platform
