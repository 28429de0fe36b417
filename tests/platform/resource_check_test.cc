#include "platform/resource_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/resource_bundle.h"

namespace tovik::platform {
namespace {

TEST(ResourceCheckTest, MatchesOnlyTheBytesItWasMadeOf) {
  const std::string archive("AP\0\0 archive bytes", 19);
  const std::string descriptor = "<exegadget/>";
  const std::string check = MakeResourceCheck(archive, descriptor);
  ASSERT_EQ(check.size(), 32u);
  EXPECT_EQ(check.substr(0, 8), "TOVIKCHK");
  EXPECT_TRUE(ResourceCheckMatches(check, archive, descriptor));

  std::string damaged = archive;
  damaged[5] ^= 1;
  EXPECT_FALSE(ResourceCheckMatches(check, damaged, descriptor));
  EXPECT_FALSE(ResourceCheckMatches(check, archive, descriptor + " "));
  EXPECT_FALSE(ResourceCheckMatches(check, archive + "x", descriptor));
  // The two parts are not interchangeable, and a cut check matches nothing.
  EXPECT_FALSE(ResourceCheckMatches(check, descriptor, archive));
  EXPECT_FALSE(ResourceCheckMatches(check.substr(0, 31), archive, descriptor));
  EXPECT_FALSE(ResourceCheckMatches("", archive, descriptor));
}

// The parts read back are those the value was made of; anything else is no
// check value.
TEST(ResourceCheckTest, PartsReadBackAsMade) {
  const std::string archive(70000, 'a');
  const std::string check = MakeResourceCheck(archive, "<exegadget/>");
  ResourceCheckPart a, d;
  ASSERT_TRUE(ReadResourceCheck(check, &a, &d));
  EXPECT_EQ(a.size, 70000u);
  EXPECT_EQ(a.crc, Crc32(archive.data(), archive.size()));
  EXPECT_EQ(d.size, 12u);
  EXPECT_EQ(d.crc, Crc32("<exegadget/>", 12));
  std::string wrongTag = check;
  wrongTag[0] = 'X';
  for (const std::string& bad : {check.substr(0, 31), check + "x", wrongTag, std::string()}) {
    EXPECT_FALSE(ReadResourceCheck(bad, &a, &d)) << bad.size();
  }
}

}  // namespace
}  // namespace tovik::platform
