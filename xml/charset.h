// The XML library's own conversion of a document's text between the local
// code page and UTF-8, always through UTF-16. A document holds no zero byte
// (XML does not allow U+0000), so these read up to the first one; they never
// fail on bad input but substitute. Only xml/ uses them: every other text is
// converted with platform/local_text.h, which keeps zero bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tovik {

// The zero-terminated source in codePage as a new zero-terminated UTF-16
// buffer, or null on failure (count then unchanged). count receives the units
// converted, terminator included.
std::shared_ptr<char16_t[]> MultiByteToWide(const char* source, int32_t& count, unsigned codePage);
// The zero-terminated UTF-16 source as a new zero-terminated byte buffer in
// codePage, or null on failure (count then unchanged).
std::shared_ptr<char[]> WideToMultiByte(const char16_t* source, int32_t& count, unsigned codePage);

// Read up to the first zero byte; the empty string when a conversion fails.
std::string LocalToUtf8(const std::string& text);
std::string Utf8ToLocal(const std::string& text);

}  // namespace tovik
