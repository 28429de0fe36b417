// Names against the file layer of Windows: the "A" calls convert a name from
// the ANSI code page to UTF-16, and that conversion decides which bytes are
// separators.
#include "package/pack_names.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

namespace tovik {
namespace {

// The separators that the system sees in name: backslashes and slashes.
size_t SystemSeparators(const std::string& name) {
  int length =
      MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
  return static_cast<size_t>(
      std::count_if(wide.begin(), wide.end(), [](wchar_t c) { return c == L'\\' || c == L'/'; }));
}

// The split sees the separators that the system makes of a name, every lead
// byte before every second byte between two plain letters; where they differ
// (a lead byte before a byte that cannot end its character, which the
// system may take as one character with it), the name is never created.
TEST(PackNames, SplitAgreesWithTheFileLayerOrTheNameIsRefused) {
  ASSERT_EQ(GetACP(), 932u) << "the tests run with the Japanese code page";
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int second = 1; second <= 0xFF; ++second) {
      std::string name =
          std::string("a") + static_cast<char>(lead) + static_cast<char>(second) + "b";
      if (SplitName(name).size() == SystemSeparators(name) + 1) continue;
      ASSERT_FALSE(NameCanBeCreated(name)) << std::hex << lead << " " << second;
      ASSERT_FALSE(NameCanBeCreated(name, nullptr, true)) << std::hex << lead << " " << second;
    }
  }
}

}  // namespace
}  // namespace tovik
