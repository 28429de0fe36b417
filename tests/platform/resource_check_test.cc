/*
 * Makes a check from an archive and its descriptor, then changes one input at a time to see that
 * it no longer matches.
 */
#include "platform/resource_check.h"

#include <gtest/gtest.h>

#include <string>

namespace tovik::platform {
namespace {

TEST(ResourceCheckTest, MatchesOnlyTheBytesItWasMadeOf) {
  const std::string archive("AP\0\0 archive bytes", 19);
  const std::string descriptor = "<exegadget/>";
  const std::string check = MakeResourceCheck(archive, descriptor);
  // The check has a fixed size of 32 bytes, the first 8 being a readable mark.
  ASSERT_EQ(check.size(), 32u);
  EXPECT_EQ(check.substr(0, 8), "TOVIKCHK");
  EXPECT_TRUE(ResourceCheckMatches(check, archive, descriptor));

  std::string damaged = archive;
  // Flipping one bit keeps the length, so only the contents can give the damage away.
  damaged[5] ^= 1;
  EXPECT_FALSE(ResourceCheckMatches(check, damaged, descriptor));
  EXPECT_FALSE(ResourceCheckMatches(check, archive, descriptor + " "));
  EXPECT_FALSE(ResourceCheckMatches(check, archive + "x", descriptor));
  // The two parts are not interchangeable, and a cut check matches nothing.
  EXPECT_FALSE(ResourceCheckMatches(check, descriptor, archive));
  EXPECT_FALSE(ResourceCheckMatches(check.substr(0, 31), archive, descriptor));
  EXPECT_FALSE(ResourceCheckMatches("", archive, descriptor));
}

}  // namespace
}  // namespace tovik::platform
