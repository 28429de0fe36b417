// The version of an add-on, as its descriptor and tovik-mkinstaller's
// --addon-version give it: one to four decimal numbers joined by dots, each
// 0 to 65535 (what a Windows version resource holds), so "1", "1.2" and
// "1.2.3.4" are versions. Leading zeros are allowed ("01.2" is 1.2); nothing
// else is: no sign, no space, no empty number, no letter, no fifth number.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

struct AddonVersion {
  std::array<uint16_t, 4> numbers{};  // those the text did not give are 0
  int given = 1;                      // how many numbers the text gave, 1 to 4

  // The numbers as the text gave them, without leading zeros: "1.10".
  std::string Text() const;

  // As dotted numbers, the missing ones 0: 1.10 > 1.9, 1.0 == 1.0.0.
  friend std::strong_ordering operator<=>(const AddonVersion& a, const AddonVersion& b) {
    return a.numbers <=> b.numbers;
  }
  friend bool operator==(const AddonVersion& a, const AddonVersion& b) {
    return a.numbers == b.numbers;
  }
};

// The version that text spells, or none for any other text.
std::optional<AddonVersion> ParseAddonVersion(std::string_view text);

}  // namespace tovik
