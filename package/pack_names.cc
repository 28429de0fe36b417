#include "package/pack_names.h"

#include "platform/codepage.h"

namespace tovik {
namespace {

char FoldByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool LastCharIs(std::string_view text, char ch) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < text.size(); i += platform::LocalCharLength(text, i)) last = i;
  return last != std::string_view::npos && last + 1 == text.size() && text[last] == ch;
}

std::string FoldName(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    size_t n = platform::LocalCharLength(name, i);
    if (n == 1) {
      folded.push_back(FoldByte(name[i]));
    } else {
      folded.append(name.substr(i, n));
    }
    i += n;
  }
  return folded;
}

std::vector<std::string_view> SplitName(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < name.size();) {
    size_t n = platform::LocalCharLength(name, i);
    if (n == 1 && IsNameSeparator(name[i])) {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
    i += n;
  }
  parts.push_back(name.substr(start));
  return parts;
}

bool NameLeavesDestination(std::string_view name) {
  if (name.empty()) return false;
  if (IsNameSeparator(name[0])) return true;
  auto first = static_cast<unsigned char>(name[0]);
  bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (letter && name.size() > 1 && name[1] == ':') return true;
  for (std::string_view part : SplitName(name)) {
    if (part == "..") return true;
  }
  return false;
}

namespace {

std::string JoinKey(const std::vector<std::string_view>& parts, bool fold) {
  std::string key;
  for (std::string_view part : parts) {
    if (part.empty() || part == ".") continue;
    if (!key.empty()) key.push_back('\\');
    key += fold ? FoldName(part) : std::string(part);
  }
  return key;
}

}  // namespace

std::string NameKey(std::string_view name, bool fold) { return JoinKey(SplitName(name), fold); }

std::string ParentKey(std::string_view name, bool fold) {
  std::vector<std::string_view> parts = SplitName(name);
  // Empty and "." components at the end do not count as the item's own name.
  while (!parts.empty() && (parts.back().empty() || parts.back() == ".")) parts.pop_back();
  if (!parts.empty()) parts.pop_back();
  return JoinKey(parts, fold);
}

}  // namespace tovik
