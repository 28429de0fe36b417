#include "package/user_file_patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace tovik {
namespace {

// Shift_JIS: "ソ" ends in 0x5C, the backslash; "ア" in 0x41, "A"; "設定" is two
// double-byte characters; "Ａ" and "ａ" are one full-width letter in two cases.
const std::string kSo = "\x83\x5C";
const std::string kA = "\x83\x41";
const std::string kSettei = "\x90\xDD\x92\xE8";
const std::string kWideUpperA = "\x82\x60";
const std::string kWideLowerA = "\x82\x81";

TEST(UserFilePatterns, AcceptsRelativeNamesWithWildcardsAndRefusesTheRest) {
  struct Case {
    std::string pattern;
    bool valid;
  };
  const Case cases[] = {
      {"settings.ini", true},
      {"skins/*.xml", true},
      {"save\\slot?.dat", true},
      {"*", true},
      {"a/b/c*d?e.txt", true},
      {kSo + ".ini", true},  // its 0x5C is no separator
      {kSettei + "/*", true},
      {"", false},
      {"/a", false},
      {"\\a", false},
      {"C:a", false},
      {"c:\\a", false},
      {"..", false},
      {"../a", false},
      {"a/../../b", false},
      {"a\\..\\b", false},
      {"a//b", false},
      {"a/", false},
      {"./a", false},
      {"a/./b", false},
      {"a:b", false},
      {"a|b", false},
      {"a<b", false},
      {"a\tb", false},
      {std::string("a\0b", 3), false},
      {"con.ini", false},
      {"a*.", false},    // Windows drops the dot
      {"\x83*", false},  // a lone lead byte
      {std::string(300, '*'), false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(IsUserFilePattern(c.pattern, &why), c.valid) << c.pattern;
    EXPECT_EQ(why.empty(), c.valid) << c.pattern << ": " << why;
  }
}

TEST(UserFilePatterns, MatchNamesWithinOneComponentIgnoringCase) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const Case cases[] = {
      {"settings.ini", "settings.ini", true},
      {"Settings.INI", "SETTINGS.ini", true},
      {kWideUpperA + ".ini", kWideLowerA + ".ini", true},
      {"settings.ini", "settings.ini.bak", false},
      {"settings.ini", "conf/settings.ini", false},
      {"*.ini", "a.ini", true},
      {"*.ini", ".ini", true},
      {"*.ini", "sub/a.ini", false},  // "*" stays within one name
      {"*", "a/b", false},
      {"*/*", "a/b", true},
      {"skins/*.xml", "skins\\blue.xml", true},
      {"skins\\*.XML", "Skins/blue.xml", true},
      {"slot?.dat", "slot1.dat", true},
      {"slot?.dat", "slot10.dat", false},
      {"slot?.dat", "slot.dat", false},
      {"?.ini", "\x90\xDD.ini", true},  // one character of two bytes
      {"??.ini", "\x90\xDD.ini", false},
      {"*\x92\xE8.ini", kSettei + ".ini", true},
      {"*A", kA, false},                 // its second byte is no "A"
      {"*\\.ini", kSo + ".ini", false},  // nor its 0x5C a separator
      {kSo + "*", kSo + "x", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*a*", "bbb", false},
      {"**", "abc", true},
      {"*a", "aaa", true},
      {"*.ini", "a.ini.ini", true},
      {"../a", "../a", false},  // a refused pattern names nothing
      {"/a", "/a", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserFileMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

}  // namespace
}  // namespace tovik
