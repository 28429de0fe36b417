#include "package/pack_names.h"

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/local_text.h"

namespace tovik {

using platform::AsciiLower;

bool NameLeavesDestination(std::string_view name) {
  if (name.empty()) return false;
  if (platform::IsPathSeparator(name[0])) return true;
  if (platform::IsAsciiLetter(name[0]) && name.size() > 1 && name[1] == ':') return true;
  return !platform::StepsBelow(name);
}

namespace {

// The longest component and the longest path that Linux file systems take
// (NAME_MAX, and PATH_MAX less its terminating 0); Windows counts UTF-16
// units, never more than these bytes for the characters of a code page.
constexpr size_t kMaxComponentBytes = 255;
constexpr size_t kMaxNameBytes = 4095;

std::string Utf8Form(std::string_view name) { return platform::LocalToUtf8Text(std::string(name)); }

// The components of a UTF-8 name; there every 0x5C byte is a backslash.
std::vector<std::string_view> SplitUtf8(std::string_view utf8) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (platform::IsPathSeparator(utf8[i])) {
      parts.push_back(utf8.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(utf8.substr(start));
  return parts;
}

// The UTF-8 form of the name, its letters folded first when fold is true:
// the code page's letters are folded in the code page, and the folded name
// converts to the same characters whichever of their spellings it had.
std::string KeyForm(std::string_view name, bool fold) {
  return Utf8Form(fold ? FoldName(name) : std::string(name));
}

std::string JoinKey(const std::vector<std::string_view>& parts) {
  std::string key;
  for (std::string_view part : parts) {
    if (part.empty() || part == ".") continue;
    if (!key.empty()) key.push_back('\\');
    key.append(part);
  }
  return key;
}

// The rules on the whole name look at its program form and its UTF-8 form.
bool IsEmptyName(std::string_view name, std::string_view) { return name.empty(); }
bool LeavesDestination(std::string_view name, std::string_view) {
  return NameLeavesDestination(name);
}
bool HasZeroByte(std::string_view name, std::string_view) { return name.find('\0') != name.npos; }
// Bytes that are no character (a lone lead byte, an unassigned pair) become a
// default character, and a second form of a character becomes its first form.
bool ChangesThroughUtf8(std::string_view name, std::string_view utf8) {
  return platform::Utf8ToLocalText(std::string(utf8)) != name;
}
bool IsOverlongName(std::string_view, std::string_view utf8) { return utf8.size() > kMaxNameBytes; }

// The rules on each component of the UTF-8 form.
bool IsEmpty(std::string_view part) { return part.empty(); }
bool IsDot(std::string_view part) { return part == "."; }
bool IsOverlong(std::string_view part) { return part.size() > kMaxComponentBytes; }
bool HasControlCharacter(std::string_view part) {
  for (char c : part) {
    if ((c > 0 && c < 0x20) || c == 0x7F) return true;
  }
  return false;
}
bool HasCharacterWindowsRefuses(std::string_view part) {
  return part.find_first_of("<>:\"|?*") != std::string_view::npos;
}
// Windows drops a trailing dot or space, so "a." would be created as "a".
bool EndsInDotOrSpace(std::string_view part) {
  return !part.empty() && (part.back() == '.' || part.back() == ' ');
}
// The device names of Windows stand for the device in every folder, with any
// extension and with spaces before it.
bool IsWindowsDeviceName(std::string_view part) {
  std::string stem(part.substr(0, part.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = AsciiLower(c);
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// The rules in the order they are tried, each with its reason.
struct NameRule {
  bool (*breaks)(std::string_view name, std::string_view utf8);
  const char* why;
};
const NameRule kNameRules[] = {
    {IsEmptyName, "the name is empty"},
    {LeavesDestination, "the name leaves the destination folder"},
    {HasZeroByte, "the name holds a zero byte"},
    {ChangesThroughUtf8, "the name holds bytes that are no characters of the local code page"},
    {IsOverlongName, "the name is longer than 4095 bytes in UTF-8"},
};
struct ComponentRule {
  bool (*breaks)(std::string_view part);
  const char* why;
};
const ComponentRule kComponentRules[] = {
    {IsEmpty, "a component is empty (a doubled separator, or one at an end)"},
    {IsDot, "a component is \".\""},
    {IsOverlong, "a component is longer than 255 bytes in UTF-8"},
    {HasControlCharacter, "the name holds a control character"},
    {HasCharacterWindowsRefuses, "the name holds one of < > : \" | ? *, which Windows refuses"},
    {EndsInDotOrSpace, "a component ends in \".\" or a space, which Windows drops"},
    {IsWindowsDeviceName, "a component is a device name of Windows (CON, COM1, LPT1, ...)"},
};

}  // namespace

std::string NameKey(std::string_view name, bool fold) {
  return JoinKey(SplitUtf8(KeyForm(name, fold)));
}

std::string ParentKey(std::string_view name, bool fold) {
  std::string utf8 = KeyForm(name, fold);
  std::vector<std::string_view> parts = SplitUtf8(utf8);
  // Empty and "." components at the end do not count as the item's own name.
  while (!parts.empty() && (parts.back().empty() || parts.back() == ".")) parts.pop_back();
  if (!parts.empty()) parts.pop_back();
  return JoinKey(parts);
}

bool NameCanBeCreated(std::string_view name, std::string* why, bool folder) {
  // A folder's name may end in its separator, as a folder's path often does;
  // it names the same folder.
  if (folder && !name.empty() && platform::LastCharIs(name, '\\')) name.remove_suffix(1);
  std::string utf8 = Utf8Form(name);
  auto refuse = [why](const char* reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  for (const NameRule& rule : kNameRules) {
    if (rule.breaks(name, utf8)) return refuse(rule.why);
  }
  for (std::string_view part : SplitUtf8(utf8)) {
    for (const ComponentRule& rule : kComponentRules) {
      if (rule.breaks(part)) return refuse(rule.why);
    }
  }
  return true;
}

}  // namespace tovik
