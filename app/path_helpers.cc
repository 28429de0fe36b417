/*
 * Both functions leave the double-byte check to platform::LastCharIs, so they agree on what counts
 * as trailing.
 */
#include "app/path_helpers.h"

#include "platform/codepage.h"

namespace tovik {

std::string RemoveTrailingChar(const std::string& text, char ch) {
  if (!platform::LastCharIs(text, ch)) return text;
  // Drops one ch only; "a//" with '/' becomes "a/".
  return text.substr(0, text.size() - 1);
}

std::string AddTrailingChar(const std::string& text, char ch) {
  if (platform::LastCharIs(text, ch)) return text;
  return text + ch;
}

}  // namespace tovik
