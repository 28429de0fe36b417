/*
 * Turns version text into numbers and back; given remembers how many there were, so "1.0" and
 * "1.0.0" keep their own texts.
 */
#include "package/addon_version.h"

#include <algorithm>

namespace tovik {

std::string AddonVersion::Text() const {
  std::string text;
  for (int i = 0; i < given; ++i) {
    if (i > 0) text += '.';
    text += std::to_string(numbers[i]);
  }
  return text;
}

std::optional<AddonVersion> ParseAddonVersion(std::string_view text) {
  AddonVersion version;
  version.given = 0;
  size_t start = 0;
  while (true) {
    // Reached with four numbers only after another dot, so "1.2.3.4." is refused like "1.2.3.4.5".
    if (version.given == 4) return std::nullopt;
    const size_t end = std::min(text.find('.', start), text.size());
    // One to five digits a number, leading zeros included.
    if (end == start || end - start > 5) return std::nullopt;
    uint32_t number = 0;
    for (size_t i = start; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      number = number * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    // Five digits reach at most 99999, so number cannot overflow before this check refuses 65536.
    if (number > 0xFFFF) return std::nullopt;
    version.numbers[static_cast<size_t>(version.given++)] = static_cast<uint16_t>(number);
    if (end == text.size()) return version;
    start = end + 1;
  }
}

}  // namespace tovik
