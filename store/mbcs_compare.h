// The order of byte strings in the local multibyte code page.
#pragma once

#include <string>
#include <string_view>

namespace tovik {

// Compares a and b character by character: a double-byte character of the
// local code page counts as the 16-bit value of its two bytes (first byte
// high), any other byte as its own value; a text that begins the other comes
// first. Letter case counts. Returns <0, 0 or >0.
[[nodiscard]] int CompareMbcs(std::string_view a, std::string_view b);

// Strict weak order by CompareMbcs, for ordered containers.
struct MbcsLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return CompareMbcs(a, b) < 0;
  }
};

}  // namespace tovik
