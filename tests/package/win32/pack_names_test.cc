// Names against the file layer of Windows: it converts a name from the local
// code page to UTF-16 itself (LocalToUtf16), and that conversion decides
// which bytes are separators.
#include "package/pack_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/local_text.h"

namespace tovik {
namespace {

// The separators that the system sees in name: backslashes and slashes.
size_t SystemSeparators(const std::string& name) {
  std::u16string wide = platform::LocalToUtf16(name);
  return static_cast<size_t>(
      std::count_if(wide.begin(), wide.end(), [](char16_t c) { return c == u'\\' || c == u'/'; }));
}

// The split sees the separators that the system makes of a name, every lead
// byte before every second byte between two plain letters; where they differ
// (a lead byte before a byte that cannot end its character, which the
// system may take as one character with it), the name is never created.
TEST(PackNames, SplitAgreesWithTheFileLayerOrTheNameIsRefused) {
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
