// The code page conversions called as the program calls them: a first call
// that counts, then one that writes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace tovik::test {

// The units written, the terminator included; "<failed>" when the count is 0.
inline std::u16string DecodeTerminated(unsigned codePage, const std::string& bytes) {
  int needed = platform::CodePageToUtf16(codePage, bytes.c_str(), nullptr, 0);
  if (needed == 0) return u"<failed>";
  std::u16string out(static_cast<size_t>(needed), u'\xEEEE');
  EXPECT_EQ(platform::CodePageToUtf16(codePage, bytes.c_str(), out.data(), needed), needed);
  return out;
}

// The bytes written, the terminator included; "<failed>" when the count is 0.
inline std::string EncodeTerminated(unsigned codePage, const std::u16string& units) {
  int needed = platform::Utf16ToCodePage(codePage, units.c_str(), nullptr, 0);
  if (needed == 0) return "<failed>";
  std::string out(static_cast<size_t>(needed), '\xEE');
  EXPECT_EQ(platform::Utf16ToCodePage(codePage, units.c_str(), out.data(), needed), needed);
  return out;
}

// As above, less the terminator.
inline std::u16string Decode(unsigned codePage, const std::string& bytes) {
  std::u16string out = DecodeTerminated(codePage, bytes);
  if (out != u"<failed>") out.pop_back();
  return out;
}

inline std::string Encode(unsigned codePage, const std::u16string& units) {
  std::string out = EncodeTerminated(codePage, units);
  if (out != "<failed>") out.pop_back();
  return out;
}

}  // namespace tovik::test
