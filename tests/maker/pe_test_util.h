// Windows programs for the tests of the PE resource writer, made in code: a
// minimal PE32+ (or PE32) image with a code section, optionally a resource
// section (its tree laid out otherwise than the writer lays it out: each
// directory followed by its names and its subdirectories, data beside its
// entry), a base relocation section and an overlay; and the listing of an
// image's resources that tovik-pe-dump prints.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bundle/resource_bundle.h"
#include "maker/pe_image.h"
#include "platform/codepage.h"
#include "platform/crc32.h"
#include "platform/little_endian.h"

namespace tovik::test {

// "type name language size crc32" for each resource, sorted; a name in
// double quotes, a number in decimal, the CRC-32 in hex.
// A resource's type or name as the listings show it: a number in decimal, a
// name in UTF-8 between double quotes.
inline std::string PeIdText(const maker::PeId& id) {
  if (!id.named()) return std::to_string(id.number);
  std::u16string name = id.name;
  std::string utf8(static_cast<size_t>(name.size() * 3 + 1), '\0');
  int n = platform::Utf16ToCodePage(platform::kCodePageUtf8, name.c_str(), utf8.data(),
                                    static_cast<int>(utf8.size()));
  utf8.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return "\"" + utf8 + "\"";
}

inline std::vector<std::string> PeResourceLines(const maker::PeImage& image) {
  auto text = PeIdText;
  std::vector<std::string> lines;
  for (const maker::PeResource& r : image.resources()) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", platform::Crc32(r.data.data(), r.data.size()));
    lines.push_back(text(r.type) + " " + text(r.name) + " " + std::to_string(r.language) + " " +
                    std::to_string(r.data.size()) + " " + crc);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

struct PeFixture {
  bool pe32 = false;               // PE32 for x86 in place of PE32+ for x86-64
  bool resources = true;           // a .rsrc section, even an empty one
  bool relocations = true;         // a .reloc section after .rsrc
  bool relocationsMovable = true;  // else .reloc is not discardable and a directory points into it
  std::vector<maker::PeResource> list;
  std::string tree;  // the resource section's bytes as they are, in place of list's tree
  std::string overlay;
};

inline PeFixture PeFixtureOf(std::vector<maker::PeResource> list = {}, std::string overlay = "") {
  PeFixture fixture;
  fixture.list = std::move(list);
  fixture.overlay = std::move(overlay);
  return fixture;
}

// A fixture whose resource section holds tree as it is.
inline PeFixture PeTree(std::string tree) {
  PeFixture fixture;
  fixture.tree = std::move(tree);
  return fixture;
}

// The offsets of an image's parts, as the fixture lays them out.
struct PeLayout {
  static constexpr size_t kPe = 0x80;
  static constexpr size_t kCoff = kPe + 4;
  static constexpr size_t kOptional = kCoff + 20;
  static constexpr uint32_t kFileAlignment = 0x200;
  static constexpr uint32_t kSectionAlignment = 0x1000;
  static constexpr size_t kText = 0x400;  // the file offset of .text, at address 0x1000
  static constexpr size_t kTextSize = 0x200;
  static size_t OptionalSize(bool pe32) { return pe32 ? 0xE0 : 0xF0; }
  static size_t Directories(bool pe32) { return kOptional + (pe32 ? 96 : 112); }
  static size_t SectionTable(bool pe32) { return kOptional + OptionalSize(pe32); }
};

namespace pe_detail {

inline void Set(std::string* b, size_t at, uint64_t value, size_t size) {
  for (size_t i = 0; i < size; ++i) (*b)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline uint32_t Align(uint64_t v, uint32_t a) { return static_cast<uint32_t>((v + a - 1) / a * a); }

// Appends the directory of level over list (all of it at the top), its names
// and subdirectories after it, each data entry followed by its data.
inline void AppendDirectory(const std::vector<const maker::PeResource*>& list, int level,
                            uint32_t sectionRva, std::string* tree) {
  std::vector<std::vector<const maker::PeResource*>> groups;
  auto key = [level](const maker::PeResource* r) {
    return level == 0 ? r->type : level == 1 ? r->name : maker::PeId::Number(r->language);
  };
  for (const maker::PeResource* r : list) {
    if (groups.empty() || !(key(groups.back().front()) == key(r))) groups.emplace_back();
    groups.back().push_back(r);
  }
  const size_t at = tree->size();
  size_t named = 0;
  for (const auto& g : groups) named += key(g.front()).named() ? 1 : 0;
  platform::PutLe(tree, 0x4000000A, 4);  // characteristics and a time stamp, which readers ignore
  platform::PutLe(tree, 0x12345678, 4);
  platform::PutLe(tree, 0, 4);
  platform::PutLe16(tree, static_cast<uint16_t>(named));
  platform::PutLe16(tree, static_cast<uint16_t>(groups.size() - named));
  tree->append(8 * groups.size(), '\0');
  for (size_t i = 0; i < groups.size(); ++i) {
    const size_t entry = at + 16 + 8 * i;
    maker::PeId id = key(groups[i].front());
    if (id.named()) {
      Set(tree, entry, 0x80000000u | tree->size(), 4);
      platform::PutLe16(tree, static_cast<uint16_t>(id.name.size()));
      for (char16_t c : id.name) platform::PutLe16(tree, c);
    } else {
      Set(tree, entry, id.number, 4);
    }
    tree->resize(Align(tree->size(), 4), '\0');
    if (level < 2) {
      Set(tree, entry + 4, 0x80000000u | tree->size(), 4);
      AppendDirectory(groups[i], level + 1, sectionRva, tree);
    } else {
      const maker::PeResource& r = *groups[i].front();
      Set(tree, entry + 4, tree->size(), 4);
      platform::PutLe32(tree, static_cast<uint32_t>(sectionRva + tree->size() + 16));
      platform::PutLe32(tree, static_cast<uint32_t>(r.data.size()));
      platform::PutLe32(tree, r.codePage);
      platform::PutLe32(tree, 0);
      *tree += r.data;
      tree->resize(Align(tree->size(), 4), '\0');
    }
  }
}

}  // namespace pe_detail

// The resource tree of list (sorted here) for a section at sectionRva.
inline std::string PeResourceTree(std::vector<maker::PeResource> list, uint32_t sectionRva) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    if (!(a.type == b.type)) return a.type < b.type;
    if (!(a.name == b.name)) return a.name < b.name;
    return a.language < b.language;
  });
  std::vector<const maker::PeResource*> pointers;
  for (const auto& r : list) pointers.push_back(&r);
  std::string tree;
  pe_detail::AppendDirectory(pointers, 0, sectionRva, &tree);
  return tree;
}

// A resource tree of raw directories, for damaged trees: each directory is
// given as its entries (name field, target field), one directory after the
// other from the tree's start, then tail.
inline std::string PeRawTree(
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& directories,
    const std::string& tail = "") {
  std::string tree;
  for (const auto& entries : directories) {
    tree.append(12, '\0');
    platform::PutLe16(&tree, 0);
    platform::PutLe16(&tree, static_cast<uint16_t>(entries.size()));
    for (auto [name, target] : entries) {
      platform::PutLe32(&tree, name);
      platform::PutLe32(&tree, target);
    }
  }
  return tree + tail;
}

// A raw tree (at address 0x2000, the fixture's resource section) of type 6
// with two names, first and second (name fields: a number, or 0x80000000 |
// an offset that nameOffset gives for the names in the tail), each with
// language 1041, both pointing at one resource, "data".
inline std::string PeTreeOfTwoNames(uint32_t first, uint32_t second) {
  constexpr uint32_t kDir = 0x80000000u;
  // The root at 0, the type at 24, the two names' directories at 56 and 80,
  // the data entry at 104, its data at 120 and the names at 124 and 128.
  std::string tail;
  platform::PutLe32(&tail, 0x2000 + 120);
  platform::PutLe32(&tail, 4);
  tail.append(8, '\0');
  tail += "data";
  return PeRawTree(
      {{{6, kDir | 24}}, {{first, kDir | 56}, {second, kDir | 80}}, {{1041, 104}}, {{1041, 104}}},
      tail + std::string("\x01\0A\0\x01\0a\0", 8));
}
inline constexpr uint32_t kPeTreeNameUpperA = 0x80000000u | 124;  // "A" in PeTreeOfTwoNames
inline constexpr uint32_t kPeTreeNameLowerA = 0x80000000u | 128;  // "a" in PeTreeOfTwoNames

// The code section's bytes: recognisable, and different on every page.
inline std::string PeFixtureCode() {
  std::string code;
  for (size_t i = 0; i < PeLayout::kTextSize; ++i) code.push_back(static_cast<char>(i * 7 + 3));
  return code;
}

// The base relocation block of the fixture: two fixups in the code page.
inline std::string PeFixtureRelocations() {
  return std::string("\0\x10\0\0\x0C\0\0\0\x10\xA0\0\0", 12);
}

inline std::string MakePeFixture(const PeFixture& fixture) {
  using pe_detail::Align;
  using pe_detail::Set;
  using L = PeLayout;
  struct Section {
    const char* name;
    uint32_t va, vsize, characteristics;
    std::string data;
  };
  std::vector<Section> sections;
  sections.push_back({".text", 0x1000, L::kTextSize, 0x60000020, PeFixtureCode()});
  uint32_t va = 0x2000;
  if (fixture.resources) {
    std::string tree = fixture.tree.empty() ? PeResourceTree(fixture.list, va) : fixture.tree;
    sections.push_back({".rsrc", va, static_cast<uint32_t>(tree.size()), 0x40000040, tree});
    va = Align(va + tree.size(), L::kSectionAlignment);
  }
  if (fixture.relocations) {
    uint32_t flags = fixture.relocationsMovable ? 0x42000040 : 0xC0000040;
    sections.push_back({".reloc", va, 12, flags, PeFixtureRelocations()});
    va = Align(va + 12, L::kSectionAlignment);
  }

  std::string b(L::kText, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Set(&b, 0x3C, L::kPe, 4);
  b.replace(0x40, 20, "This is a test stub.");
  b.replace(L::kPe, 4, std::string("PE\0\0", 4));
  Set(&b, L::kCoff, fixture.pe32 ? 0x14C : 0x8664, 2);
  Set(&b, L::kCoff + 2, sections.size(), 2);
  Set(&b, L::kCoff + 16, L::OptionalSize(fixture.pe32), 2);
  Set(&b, L::kCoff + 18, 0x22, 2);
  const size_t o = L::kOptional;
  Set(&b, o, fixture.pe32 ? 0x10B : 0x20B, 2);
  Set(&b, o + 4, L::kTextSize, 4);
  Set(&b, o + 16, 0x1000, 4);  // the entry point
  Set(&b, o + 20, 0x1000, 4);
  Set(&b, o + 32, L::kSectionAlignment, 4);
  Set(&b, o + 36, L::kFileAlignment, 4);
  Set(&b, o + 40, 6, 2);
  Set(&b, o + 48, 6, 2);
  Set(&b, o + 56, va, 4);        // SizeOfImage
  Set(&b, o + 60, L::kText, 4);  // SizeOfHeaders
  Set(&b, o + 68, 3, 2);
  Set(&b, L::Directories(fixture.pe32) - 4, 16, 4);

  size_t raw = L::kText;
  uint32_t initialized = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    const size_t h = L::SectionTable(fixture.pe32) + 40 * i;
    b.replace(h, std::string(s.name).size(), s.name);
    const uint32_t rawSize = Align(s.data.size(), L::kFileAlignment);
    Set(&b, h + 8, s.vsize, 4);
    Set(&b, h + 12, s.va, 4);
    Set(&b, h + 16, rawSize, 4);
    Set(&b, h + 20, raw, 4);
    Set(&b, h + 36, s.characteristics, 4);
    if (s.characteristics & 0x40) initialized += rawSize;
    const size_t directories = L::Directories(fixture.pe32);
    if (std::string(s.name) == ".rsrc") {
      Set(&b, directories + 16, s.va, 4);
      Set(&b, directories + 20, s.data.size(), 4);
    } else if (std::string(s.name) == ".reloc") {
      Set(&b, directories + 40, s.va, 4);
      Set(&b, directories + 44, 12, 4);
      // A directory that something reads at run time (the thread storage
      // one) pins a section that is not discardable.
      if (!fixture.relocationsMovable) Set(&b, directories + 72, s.va + 4, 4);
    }
    b += s.data;
    b.resize(raw + rawSize, '\0');
    raw += rawSize;
  }
  Set(&b, o + 8, initialized, 4);
  b += fixture.overlay;
  Set(&b, o + 64, maker::PeChecksum(b, o + 64), 4);
  return b;
}

// A few resources of every kind that an installer's stub carries, named and
// numbered, in two languages.
inline std::vector<maker::PeResource> PeStubResources() {
  using maker::PeId;
  return {
      {PeId::Number(5), PeId::Number(102), 1041, "dialog 102 template", 0},
      {PeId::Number(5), PeId::Number(135), 1041,
       std::string("dialog\0"
                   "135",
                   10),
       0},
      {PeId::Number(24), PeId::Number(1), 1033, "<assembly/>", 0},
      {PeId::Number(16), PeId::Number(1), 1041, "version info", 1200},
      {PeId::Name("BIN"), PeId::Number(151), 1041, "old archive", 0},
      {PeId::Name("MYDATA"), PeId::Name("first"), 0, "named resource", 0},
      {PeId::Number(10), PeId::Name("Zeta"), 1041, "z", 0},
      {PeId::Number(10), PeId::Name("alpha"), 1041, "a", 0},
      {PeId::Number(10), PeId::Number(7), 1041, "seven", 0},
      {PeId::Number(10), PeId::Number(7), 1033, "seven in English", 0},
  };
}

// A version resource read back node by node, as Windows' VerQueryValue walks
// it: the fixed file information's 13 fields, the string tables' keys with
// their strings ("041103A4\\FileDescription"), the translations' words, and
// what is wrong with its lengths and alignment (empty when nothing is).
struct VersionReadBack {
  std::vector<uint32_t> fixed;
  std::map<std::string, std::u16string> strings;
  std::vector<uint16_t> translations;
  std::string problems;
};

namespace pe_detail {

inline std::string Ascii(const std::u16string& text) {
  std::string ascii;
  for (char16_t c : text) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return ascii;
}

// Reads the node at at, whose parent ends at end; path is its parent's keys.
inline void ReadVersionNode(const std::string& b, size_t at, size_t end, const std::string& path,
                            VersionReadBack* out) {
  auto le16 = [&](size_t i) { return platform::GetLe16(b.data() + i); };
  if (at + 6 > end) {
    out->problems += "a node's header past its parent at " + std::to_string(at) + "; ";
    return;
  }
  const size_t length = le16(at), valueLength = le16(at + 2), type = le16(at + 4);
  if (length < 6 || at + length > end) {
    out->problems += "a node's length past its parent at " + std::to_string(at) + "; ";
    return;
  }
  const size_t nodeEnd = at + length;
  std::u16string key;
  size_t i = at + 6;
  for (; i + 2 <= nodeEnd && le16(i) != 0; i += 2) key.push_back(le16(i));
  i = Align(i + 2, 4);
  const std::string name = path.empty() ? Ascii(key) : path + "\\" + Ascii(key);
  const size_t valueBytes = type == 1 ? 2 * valueLength : valueLength;
  if (i + valueBytes > nodeEnd) {
    out->problems += name + ": its value past its end; ";
    return;
  }
  if (name == "VS_VERSION_INFO") {
    for (size_t k = 0; k + 4 <= valueBytes; k += 4)
      out->fixed.push_back(platform::GetLe32(b.data() + i + k));
  } else if (name.rfind("StringFileInfo\\", 0) == 0 && name.find('\\', 15) != std::string::npos) {
    std::u16string value;
    for (size_t k = 0; k + 2 < valueBytes; k += 2) value.push_back(le16(i + k));
    if (valueBytes < 2 || le16(i + valueBytes - 2) != 0)
      out->problems += name + ": no terminator; ";
    out->strings[name.substr(15)] = value;
  } else if (name == "VarFileInfo\\Translation") {
    for (size_t k = 0; k + 2 <= valueBytes; k += 2) out->translations.push_back(le16(i + k));
  }
  for (i = Align(i + valueBytes, 4); i < nodeEnd; i = Align(i, 4)) {
    const size_t child = i;
    ReadVersionNode(b, child, nodeEnd, name == "VS_VERSION_INFO" ? "" : name, out);
    if (child + 6 > nodeEnd || le16(child) < 6) return;
    i = child + le16(child);
  }
}

}  // namespace pe_detail

inline VersionReadBack ReadVersion(const std::string& data) {
  VersionReadBack out;
  pe_detail::ReadVersionNode(data, 0, data.size(), "", &out);
  if (!data.empty() && platform::GetLe16(data.data()) != data.size()) {
    out.problems += "the root's length is not the resource's size; ";
  }
  return out;
}

}  // namespace tovik::test
