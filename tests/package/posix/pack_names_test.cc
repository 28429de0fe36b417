// Names against the file layer of the Linux build, which converts them to
// UTF-8 and so decides where its separators are.
#include "package/pack_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/file.h"

namespace tovik {
namespace {

// The split must see exactly the separators that the file layer makes of a
// name: every lead byte before every second byte, between two plain letters.
TEST(PackNames, SplitAgreesWithTheFileLayer) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int second = 1; second <= 0xFF; ++second) {
      std::string name =
          std::string("a") + static_cast<char>(lead) + static_cast<char>(second) + "b";
      std::string native = platform::NativePath(name);
      size_t slashes = static_cast<size_t>(std::count(native.begin(), native.end(), '/'));
      ASSERT_EQ(SplitName(name).size(), slashes + 1) << std::hex << lead << " " << second;
    }
  }
}

}  // namespace
}  // namespace tovik
