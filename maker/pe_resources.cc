#include "maker/pe_resources.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/little_endian.h"
#include "platform/resource_check.h"
#include "platform/resources.h"

namespace tovik::maker {
namespace {

using platform::GetLe16;
using platform::GetLe32;

constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;

constexpr int kDirectoryResource = 2;
constexpr int kDirectorySecurity = 4;
constexpr int kDirectoryRelocations = 5;
constexpr int kDirectoryDebug = 6;

constexpr uint32_t kSectionCode = 0x20;
constexpr uint32_t kSectionInitializedData = 0x40;
constexpr uint32_t kSectionDiscardable = 0x02000000;
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kSectionRead = 0x40000000;
constexpr size_t kSectionHeaderSize = 40;

constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
constexpr size_t kDebugEntrySize = 28;

constexpr char kNotWindows[] = "not a Windows program";
constexpr char kDamagedHeader[] = "a damaged Windows program (its headers do not fit the file)";
constexpr char kDamagedSections[] = "a damaged Windows program (its section table)";
constexpr char kDamagedResources[] = "damaged resource section";

bool Fail(std::string* error, std::string message) {
  *error = std::move(message);
  return false;
}

uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint16_t Le16At(const std::string& bytes, size_t at) { return GetLe16(bytes.data() + at); }
uint32_t Le32At(const std::string& bytes, size_t at) { return GetLe32(bytes.data() + at); }

void SetLe(std::string* bytes, size_t at, uint64_t value, size_t size) {
  for (size_t i = 0; i < size; ++i) (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
void SetLe16(std::string* bytes, size_t at, uint16_t value) { SetLe(bytes, at, value, 2); }
void SetLe32(std::string* bytes, size_t at, uint32_t value) { SetLe(bytes, at, value, 4); }

// The upper case by which Windows orders and compares resource names: ASCII
// and Latin-1 letters.
char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

int CompareNames(const std::u16string& a, const std::u16string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    char16_t x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameResource(const PeResource& r, const PeId& type, const PeId& name, uint16_t language) {
  return r.type == type && r.name == name && r.language == language;
}

// The resource section's layout: three levels of directories (type, name,
// language), then the data entries, the names, and the data, each piece of
// data aligned to 8 bytes. Offsets in the tree are from its start, which
// lies at sectionRva; the data entries hold addresses.
bool BuildTree(const std::vector<PeResource>& resources, uint32_t sectionRva, std::string* tree,
               std::string* error) {
  std::vector<const PeResource*> sorted;
  for (const PeResource& r : resources) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(), [](const PeResource* a, const PeResource* b) {
    if (!(a->type == b->type)) return a->type < b->type;
    if (!(a->name == b->name)) return a->name < b->name;
    return a->language < b->language;
  });
  struct NameNode {
    const PeId* id;
    std::vector<const PeResource*> languages;
  };
  struct TypeNode {
    const PeId* id;
    std::vector<NameNode> names;
  };
  std::vector<TypeNode> types;
  for (const PeResource* r : sorted) {
    if (types.empty() || !(*types.back().id == r->type)) types.push_back({&r->type, {}});
    auto& names = types.back().names;
    if (names.empty() || !(*names.back().id == r->name)) names.push_back({&r->name, {}});
    names.back().languages.push_back(r);
  }

  auto directorySize = [](size_t entries) {
    return kDirectoryHeaderSize + kDirectoryEntrySize * entries;
  };
  uint64_t offset = directorySize(types.size());
  std::vector<uint64_t> typeDirectories, nameDirectories;
  for (const TypeNode& t : types) {
    typeDirectories.push_back(offset);
    offset += directorySize(t.names.size());
  }
  for (const TypeNode& t : types) {
    for (const NameNode& n : t.names) {
      nameDirectories.push_back(offset);
      offset += directorySize(n.languages.size());
    }
  }
  const uint64_t dataEntries = offset;
  offset += kDataEntrySize * sorted.size();
  std::map<std::u16string, uint64_t> strings;
  for (const PeResource* r : sorted) {
    for (const PeId* id : {&r->type, &r->name}) {
      if (id->named() && strings.emplace(id->name, offset).second)
        offset += 2 + 2 * id->name.size();
    }
  }
  std::vector<uint64_t> dataOffsets;
  for (const PeResource* r : sorted) {
    offset = AlignUp(offset, 8);
    dataOffsets.push_back(offset);
    offset += r->data.size();
  }
  offset = AlignUp(offset, 8);
  if (offset >= kHighBit || sectionRva + offset > 0xFFFFFFFFu) {
    return Fail(error, "the resources are too large for a Windows program");
  }

  tree->assign(offset, '\0');
  auto writeEntry = [&](size_t at, const PeId& id, uint32_t target) {
    SetLe32(tree, at, id.named() ? kHighBit | static_cast<uint32_t>(strings[id.name]) : id.number);
    SetLe32(tree, at + 4, target);
  };
  auto writeHeader = [&](size_t at, auto ids) {
    size_t named = static_cast<size_t>(
        std::count_if(ids.begin(), ids.end(), [](const PeId* id) { return id->named(); }));
    SetLe16(tree, at + 12, static_cast<uint16_t>(named));
    SetLe16(tree, at + 14, static_cast<uint16_t>(ids.size() - named));
  };
  std::vector<const PeId*> ids;
  for (const TypeNode& t : types) ids.push_back(t.id);
  writeHeader(0, ids);
  size_t nameIndex = 0, dataIndex = 0;
  for (size_t ti = 0; ti < types.size(); ++ti) {
    writeEntry(kDirectoryHeaderSize + kDirectoryEntrySize * ti, *types[ti].id,
               kHighBit | static_cast<uint32_t>(typeDirectories[ti]));
    ids.clear();
    for (const NameNode& n : types[ti].names) ids.push_back(n.id);
    writeHeader(typeDirectories[ti], ids);
    for (size_t ni = 0; ni < types[ti].names.size(); ++ni, ++nameIndex) {
      const NameNode& n = types[ti].names[ni];
      const uint64_t directory = nameDirectories[nameIndex];
      writeEntry(typeDirectories[ti] + kDirectoryHeaderSize + kDirectoryEntrySize * ni, *n.id,
                 kHighBit | static_cast<uint32_t>(directory));
      SetLe16(tree, directory + 14, static_cast<uint16_t>(n.languages.size()));
      for (size_t li = 0; li < n.languages.size(); ++li, ++dataIndex) {
        const PeResource& r = *n.languages[li];
        const uint64_t entry = dataEntries + kDataEntrySize * dataIndex;
        writeEntry(directory + kDirectoryHeaderSize + kDirectoryEntrySize * li,
                   PeId::Number(r.language), static_cast<uint32_t>(entry));
        SetLe32(tree, entry, static_cast<uint32_t>(sectionRva + dataOffsets[dataIndex]));
        SetLe32(tree, entry + 4, static_cast<uint32_t>(r.data.size()));
        SetLe32(tree, entry + 8, r.codePage);
        tree->replace(dataOffsets[dataIndex], r.data.size(), r.data);
      }
    }
  }
  for (const auto& [name, at] : strings) {
    SetLe16(tree, at, static_cast<uint16_t>(name.size()));
    for (size_t i = 0; i < name.size(); ++i) SetLe16(tree, at + 2 + 2 * i, name[i]);
  }
  return true;
}

}  // namespace

PeId PeId::Number(uint16_t number) {
  PeId id;
  id.number = number;
  return id;
}

PeId PeId::Name(std::string_view ascii) {
  PeId id;
  for (char c : ascii) id.name.push_back(static_cast<unsigned char>(c));
  return id;
}

bool operator==(const PeId& a, const PeId& b) {
  if (a.named() != b.named()) return false;
  return a.named() ? CompareNames(a.name, b.name) == 0 : a.number == b.number;
}

bool operator<(const PeId& a, const PeId& b) {
  if (a.named() != b.named()) return a.named();
  return a.named() ? CompareNames(a.name, b.name) < 0 : a.number < b.number;
}

bool PeImage::Read(std::string bytes, std::string* error) {
  bytes_ = std::move(bytes);
  sections_.clear();
  resources_.clear();
  resourceSection_ = -1;
  const std::string& b = bytes_;
  if (b.size() < 64 || b.compare(0, 2, "MZ") != 0) return Fail(error, kNotWindows);
  const uint32_t pe = Le32At(b, 0x3C);
  if (pe > b.size() || b.size() - pe < 24 || b.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    return Fail(error, std::string(kNotWindows) + " (no PE header where its DOS header points)");
  }
  coff_ = pe + 4;
  const uint16_t machine = Le16At(b, coff_);
  const uint16_t sectionCount = Le16At(b, coff_ + 2);
  const uint16_t optionalSize = Le16At(b, coff_ + 16);
  optional_ = coff_ + 20;
  if (optionalSize < 2 || b.size() - optional_ < optionalSize) return Fail(error, kDamagedHeader);
  const uint16_t magic = Le16At(b, optional_);
  if (magic == kMagicPe32Plus && machine == kMachineAmd64) {
    pe32Plus_ = true;
  } else if (magic == kMagicPe32 && machine == kMachineI386) {
    pe32Plus_ = false;
  } else {
    return Fail(error, "not an x86-64 Windows program");
  }
  const size_t directoriesAt = pe32Plus_ ? 112 : 96;
  if (optionalSize < directoriesAt) return Fail(error, kDamagedHeader);
  directories_ = optional_ + directoriesAt;
  directoryCount_ = std::min<uint32_t>(Le32At(b, directories_ - 4), 16);
  if (directoryCount_ > (optionalSize - directoriesAt) / 8) return Fail(error, kDamagedHeader);
  sectionAlignment_ = Le32At(b, optional_ + 32);
  fileAlignment_ = Le32At(b, optional_ + 36);
  headersSize_ = Le32At(b, optional_ + 60);
  if (!IsPowerOfTwo(fileAlignment_) || !IsPowerOfTwo(sectionAlignment_) ||
      fileAlignment_ > 0x10000 || sectionAlignment_ < fileAlignment_ || headersSize_ > b.size()) {
    return Fail(error, kDamagedHeader);
  }

  const size_t table = optional_ + optionalSize;
  if ((b.size() - table) / kSectionHeaderSize < sectionCount) return Fail(error, kDamagedSections);
  for (size_t i = 0; i < sectionCount; ++i) {
    Section s;
    s.header = table + kSectionHeaderSize * i;
    s.virtualSize = Le32At(b, s.header + 8);
    s.virtualAddress = Le32At(b, s.header + 12);
    s.rawSize = Le32At(b, s.header + 16);
    s.rawPointer = Le32At(b, s.header + 20);
    s.characteristics = Le32At(b, s.header + 36);
    if (s.rawSize == 0) s.rawPointer = 0;
    if (uint64_t{s.rawPointer} + s.rawSize > b.size() ||
        uint64_t{s.virtualAddress} + std::max(s.virtualSize, s.rawSize) > 0xFFFFFFFFu) {
      return Fail(error, "a damaged Windows program (section " + std::to_string(i + 1) +
                             " lies outside the file)");
    }
    sections_.push_back(s);
  }
  return ReadResources(error);
}

uint32_t PeImage::Directory(int index, uint32_t* size) const {
  if (size != nullptr) *size = 0;
  if (static_cast<uint32_t>(index) >= directoryCount_) return 0;
  if (size != nullptr) *size = Le32At(bytes_, directories_ + 8 * index + 4);
  return Le32At(bytes_, directories_ + 8 * index);
}

int PeImage::SectionOf(uint32_t rva) const {
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (rva >= s.virtualAddress && rva - s.virtualAddress < std::max(s.virtualSize, s.rawSize)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool PeImage::RvaToOffset(uint32_t rva, uint32_t size, size_t* offset) const {
  int i = SectionOf(rva);
  if (i < 0) return false;
  const Section& s = sections_[i];
  if (uint64_t{rva - s.virtualAddress} + size > s.rawSize) return false;
  *offset = s.rawPointer + (rva - s.virtualAddress);
  return true;
}

bool PeImage::ReadResources(std::string* error) {
  const uint32_t rva = Directory(kDirectoryResource);
  if (rva == 0) return true;
  resourceSection_ = SectionOf(rva);
  if (resourceSection_ < 0) {
    return Fail(error, std::string(kDamagedResources) + " (its address lies in no section)");
  }
  const Section& section = sections_[resourceSection_];
  if (rva - section.virtualAddress >= section.rawSize) {
    return Fail(error, std::string(kDamagedResources) + " (its tree lies outside the file)");
  }
  const size_t base = section.rawPointer + (rva - section.virtualAddress);
  const size_t treeSize = section.rawSize - (rva - section.virtualAddress);
  const std::string& b = bytes_;
  auto fits = [&](uint64_t at, uint64_t size) { return at <= treeSize && treeSize - at >= size; };
  std::set<uint32_t> seen;
  uint64_t total = 0;
  PeId path[2];
  std::string why;

  // Walks the directory at offset of level 0 (types), 1 (names) or 2
  // (languages). Each directory is entered once: a tree that leads to one
  // twice has a loop, or would multiply its resources.
  auto walk = [&](auto& self, uint32_t offset, int level) -> bool {
    if (!seen.insert(offset).second) return Fail(&why, "a loop in its directories");
    if (!fits(offset, kDirectoryHeaderSize)) return Fail(&why, "a directory outside it");
    const size_t count = size_t{Le16At(b, base + offset + 12)} + Le16At(b, base + offset + 14);
    if (!fits(offset + kDirectoryHeaderSize, kDirectoryEntrySize * count)) {
      return Fail(&why, "a directory outside it");
    }
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = base + offset + kDirectoryHeaderSize + kDirectoryEntrySize * i;
      const uint32_t nameField = Le32At(b, entry);
      const uint32_t target = Le32At(b, entry + 4);
      PeId id;
      if (nameField & kHighBit) {
        const uint32_t at = nameField & ~kHighBit;
        if (level == 2 || !fits(at, 2)) return Fail(&why, "a name outside it");
        const size_t length = Le16At(b, base + at);
        if (length == 0 || !fits(at + 2, 2 * length)) return Fail(&why, "a name outside it");
        for (size_t k = 0; k < length; ++k) id.name.push_back(Le16At(b, base + at + 2 + 2 * k));
      } else if (nameField > 0xFFFF) {
        return Fail(&why, "a number out of range");
      } else {
        id.number = static_cast<uint16_t>(nameField);
      }
      if (level < 2) {
        if (!(target & kHighBit)) return Fail(&why, "data where a directory belongs");
        path[level] = std::move(id);
        if (!self(self, target & ~kHighBit, level + 1)) return false;
        continue;
      }
      if (target & kHighBit) return Fail(&why, "deeper than three levels");
      if (!fits(target, kDataEntrySize)) return Fail(&why, "a data entry outside it");
      const uint32_t dataRva = Le32At(b, base + target);
      const uint32_t dataSize = Le32At(b, base + target + 4);
      size_t dataOffset = 0;
      total += dataSize;
      if (!RvaToOffset(dataRva, dataSize, &dataOffset) || total > b.size()) {
        return Fail(&why, "a resource's data outside the file");
      }
      resources_.push_back({path[0], path[1], id.number, b.substr(dataOffset, dataSize),
                            Le32At(b, base + target + 8)});
    }
    return true;
  };
  if (!walk(walk, 0, 0)) {
    resources_.clear();
    return Fail(error, std::string(kDamagedResources) + " (" + why + ")");
  }
  return true;
}

const PeResource* PeImage::Find(const PeId& type, const PeId& name, uint16_t language) const {
  for (const PeResource& r : resources_) {
    if (SameResource(r, type, name, language)) return &r;
  }
  return nullptr;
}

void PeImage::Put(PeResource resource) {
  for (PeResource& r : resources_) {
    if (SameResource(r, resource.type, resource.name, resource.language)) {
      r = std::move(resource);
      return;
    }
  }
  resources_.push_back(std::move(resource));
}

bool PeImage::Remove(const PeId& type, const PeId& name, uint16_t language) {
  auto it = std::find_if(resources_.begin(), resources_.end(), [&](const PeResource& r) {
    return SameResource(r, type, name, language);
  });
  if (it == resources_.end()) return false;
  resources_.erase(it);
  return true;
}

uint16_t PeImage::characteristics() const { return Le16At(bytes_, coff_ + 18); }

void PeImage::AddCharacteristics(uint16_t flags) {
  SetLe16(&bytes_, coff_ + 18, characteristics() | flags);
}

bool PeImage::Write(std::string* out, std::string* error) const {
  if (bytes_.empty()) return Fail(error, kNotWindows);
  uint32_t signatureSize = 0;
  if (Directory(kDirectorySecurity, &signatureSize) != 0 && signatureSize != 0) {
    return Fail(error, "a signed Windows program; sign the installer, not the bare program");
  }
  const bool adding = resourceSection_ < 0;
  if (adding && resources_.empty()) {
    // The headers may have changed (AddCharacteristics): the checksum follows.
    *out = bytes_;
    SetLe32(out, optional_ + 64, PeChecksum(*out, optional_ + 64));
    return true;
  }
  if (directoryCount_ <= kDirectoryResource) {
    return Fail(error, "no room in the Windows program's header for a resource section");
  }
  const size_t tableEnd =
      optional_ + Le16At(bytes_, coff_ + 16) + kSectionHeaderSize * sections_.size();
  uint32_t sectionRva = 0;
  size_t cutStart = 0, cutEnd = 0;  // the bytes of the file that the new section replaces
  uint32_t oldRawSize = 0;
  if (adding) {
    // A new last section, with its entry in the header's room after the table.
    if (sections_.empty()) return Fail(error, "a Windows program without sections");
    uint64_t memoryEnd = 0, fileEnd = headersSize_;
    for (const Section& s : sections_) {
      memoryEnd =
          std::max<uint64_t>(memoryEnd, s.virtualAddress + std::max(s.virtualSize, s.rawSize));
      if (s.rawSize != 0) fileEnd = std::max<uint64_t>(fileEnd, s.rawPointer + s.rawSize);
      if (s.rawSize != 0 && s.rawPointer < tableEnd + kSectionHeaderSize) fileEnd = 0;
    }
    bool room = fileEnd != 0 && tableEnd + kSectionHeaderSize <= headersSize_;
    for (size_t i = tableEnd; room && i < tableEnd + kSectionHeaderSize; ++i) room = bytes_[i] == 0;
    if (!room) return Fail(error, "no room in the Windows program's header for a resource section");
    if (AlignUp(memoryEnd, sectionAlignment_) > 0xFFFFFFFFu) return Fail(error, kDamagedSections);
    sectionRva = static_cast<uint32_t>(AlignUp(memoryEnd, sectionAlignment_));
    cutStart = cutEnd = fileEnd;
  } else {
    const Section& s = sections_[resourceSection_];
    sectionRva = s.virtualAddress;
    for (int d = 0; d < static_cast<int>(directoryCount_); ++d) {
      uint32_t rva = Directory(d);
      if (d != kDirectorySecurity && rva != 0 && SectionOf(rva) == resourceSection_ &&
          (d != kDirectoryResource || rva != sectionRva)) {
        return Fail(error, "the resources share their section with other data");
      }
    }
    if (s.rawPointer < headersSize_) return Fail(error, kDamagedSections);
    cutStart = s.rawPointer;
    cutEnd = cutStart + s.rawSize;
    oldRawSize = s.rawSize;
  }

  std::string tree;
  if (!BuildTree(resources_, sectionRva, &tree, error)) return false;
  uint32_t virtualSize = static_cast<uint32_t>(tree.size());
  const uint64_t rawSize = AlignUp(tree.size(), fileAlignment_);
  const uint64_t rawPointer = adding ? AlignUp(cutStart, fileAlignment_) : cutStart;
  std::string replacement(rawPointer - cutStart, '\0');
  replacement += tree;
  replacement.resize(replacement.size() + (rawSize - tree.size()), '\0');
  const int64_t fileDelta =
      static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(cutEnd - cutStart);
  if (bytes_.size() + fileDelta > 0xFFFFFFFFu) {
    return Fail(error, "the resources are too large for a Windows program");
  }
  for (const Section& s : sections_) {
    if (s.rawPointer >= cutEnd && fileDelta % static_cast<int64_t>(fileAlignment_) != 0)
      return Fail(error, kDamagedSections);
    if (s.rawSize != 0 && !adding && &s != &sections_[resourceSection_] && s.rawPointer < cutEnd &&
        s.rawPointer + s.rawSize > cutStart) {
      return Fail(error, kDamagedSections);
    }
  }

  // What follows the resource section in memory moves with its end, where
  // nothing refers into it but the base relocations' own directory.
  int64_t memoryDelta = 0;
  std::vector<size_t> following;
  if (!adding) {
    uint64_t next = 0xFFFFFFFFFull;
    for (size_t i = 0; i < sections_.size(); ++i) {
      if (sections_[i].virtualAddress > sectionRva) {
        following.push_back(i);
        next = std::min<uint64_t>(next, sections_[i].virtualAddress);
      }
    }
    if (!following.empty()) {
      memoryDelta =
          static_cast<int64_t>(AlignUp(sectionRva + uint64_t{virtualSize}, sectionAlignment_)) -
          static_cast<int64_t>(next);
    }
    // The addresses that something in the program holds: data directories,
    // the entry point, the debug data, and the pages that base relocations patch.
    std::vector<uint32_t> held;
    for (int d = 0; d < static_cast<int>(directoryCount_); ++d) {
      if (d != kDirectorySecurity && d != kDirectoryRelocations && Directory(d) != 0) {
        held.push_back(Directory(d));
      }
    }
    held.push_back(Le32At(bytes_, optional_ + 16));
    uint32_t size = 0;
    size_t at = 0;
    uint32_t debug = Directory(kDirectoryDebug, &size);
    if (debug != 0 && RvaToOffset(debug, size, &at)) {
      for (size_t k = 0; k + kDebugEntrySize <= size; k += kDebugEntrySize) {
        held.push_back(Le32At(bytes_, at + k + 20));
      }
    }
    uint32_t relocations = Directory(kDirectoryRelocations, &size);
    if (relocations != 0 && RvaToOffset(relocations, size, &at)) {
      for (size_t k = 0; k + 8 <= size;) {
        held.push_back(Le32At(bytes_, at + k));
        uint32_t blockSize = Le32At(bytes_, at + k + 4);
        if (blockSize < 8) break;
        k += blockSize;
      }
    }
    for (size_t i : following) {
      if (memoryDelta == 0) break;
      const Section& s = sections_[i];
      bool movable = (s.characteristics & (kSectionCode | kSectionExecute)) == 0 &&
                     (s.characteristics & kSectionDiscardable) != 0;
      for (uint32_t rva : held) {
        if (rva >= s.virtualAddress &&
            rva - s.virtualAddress < std::max(s.virtualSize, s.rawSize)) {
          movable = false;
        }
      }
      if (movable) continue;
      if (memoryDelta > 0) {
        std::string name = bytes_.substr(s.header, 8);
        name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
        return Fail(error,
                    "the section " + name + " follows the resources in memory and cannot be moved");
      }
      // What cannot move down stays, and the resource section keeps its end.
      virtualSize = static_cast<uint32_t>(next - sectionRva);
      memoryDelta = 0;
      break;
    }
  }

  std::string image = bytes_.substr(0, cutStart) + replacement + bytes_.substr(cutEnd);
  auto shiftFileOffset = [&](size_t at) {
    uint32_t value = Le32At(image, at);
    if (value != 0 && value >= cutEnd)
      SetLe32(&image, at, static_cast<uint32_t>(value + fileDelta));
  };
  uint64_t imageEnd = 0;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    uint32_t va = s.virtualAddress;
    if (static_cast<int>(i) == resourceSection_) {
      SetLe32(&image, s.header + 8, virtualSize);
      SetLe32(&image, s.header + 16, static_cast<uint32_t>(rawSize));
      imageEnd = std::max<uint64_t>(imageEnd, va + uint64_t{virtualSize});
      continue;
    }
    if (std::find(following.begin(), following.end(), i) != following.end()) {
      va = static_cast<uint32_t>(va + memoryDelta);
      SetLe32(&image, s.header + 12, va);
    }
    for (size_t field : {20, 24, 28}) shiftFileOffset(s.header + field);
    imageEnd = std::max<uint64_t>(imageEnd, va + uint64_t{std::max(s.virtualSize, s.rawSize)});
  }
  if (adding) {
    std::string header(".rsrc\0\0\0", 8);
    platform::PutLe32(&header, virtualSize);
    platform::PutLe32(&header, sectionRva);
    platform::PutLe32(&header, static_cast<uint32_t>(rawSize));
    platform::PutLe32(&header, static_cast<uint32_t>(rawPointer));
    header.append(12, '\0');
    platform::PutLe32(&header, kSectionInitializedData | kSectionRead);
    image.replace(tableEnd, kSectionHeaderSize, header);
    SetLe16(&image, coff_ + 2, static_cast<uint16_t>(sections_.size() + 1));
    imageEnd = std::max<uint64_t>(imageEnd, sectionRva + uint64_t{virtualSize});
  }
  shiftFileOffset(coff_ + 8);  // the symbol table, after every section
  uint32_t size = 0;
  size_t at = 0;
  uint32_t debug = Directory(kDirectoryDebug, &size);
  if (debug != 0 && RvaToOffset(debug, size, &at)) {
    if (at >= cutEnd) at += fileDelta;
    for (size_t k = 0; k + kDebugEntrySize <= size; k += kDebugEntrySize) {
      shiftFileOffset(at + k + 24);
    }
  }
  const int relocationSection = SectionOf(Directory(kDirectoryRelocations));
  if (memoryDelta != 0 && Directory(kDirectoryRelocations) != 0 &&
      std::find(following.begin(), following.end(), relocationSection) != following.end()) {
    SetLe32(&image, directories_ + 8 * kDirectoryRelocations,
            static_cast<uint32_t>(Directory(kDirectoryRelocations) + memoryDelta));
  }
  SetLe32(&image, directories_ + 8 * kDirectoryResource, sectionRva);
  SetLe32(&image, directories_ + 8 * kDirectoryResource + 4, static_cast<uint32_t>(tree.size()));
  SetLe32(&image, optional_ + 56, static_cast<uint32_t>(AlignUp(imageEnd, sectionAlignment_)));
  const int64_t initialized =
      int64_t{Le32At(image, optional_ + 8)} + static_cast<int64_t>(rawSize) - int64_t{oldRawSize};
  SetLe32(&image, optional_ + 8, static_cast<uint32_t>(std::max<int64_t>(initialized, 0)));
  SetLe32(&image, optional_ + 64, PeChecksum(image, optional_ + 64));
  *out = std::move(image);
  return true;
}

namespace {

void PutStrings(
    PeImage* image,
    const std::map<std::pair<uint16_t, uint16_t>, std::array<std::u16string, 16>>& blocks) {
  for (const auto& [key, strings] : blocks) {
    std::string data;
    for (const std::u16string& s : strings) {
      platform::PutLe16(&data, static_cast<uint16_t>(s.size()));
      for (char16_t c : s) platform::PutLe16(&data, c);
    }
    image->Put({PeId::Number(kPeTypeString), PeId::Number(key.second), key.first, data, 0});
  }
}

// The RT_ICON numbers that a group icon's entries name.
std::vector<uint16_t> GroupImages(const std::string& group) {
  std::vector<uint16_t> ids;
  if (group.size() < 6) return ids;
  const size_t count = Le16At(group, 4);
  for (size_t i = 0; i < count && 6 + 14 * (i + 1) <= group.size(); ++i) {
    ids.push_back(Le16At(group, 6 + 14 * i + 12));
  }
  return ids;
}

// Puts an ICO file as group icon number with one RT_ICON per image, numbered
// with the lowest numbers that no other RT_ICON uses. The images of the group
// it replaces go, unless another group shows them too.
bool PutIcon(PeImage* image, uint16_t number, uint16_t language, const std::string& ico,
             std::string* error) {
  const std::string bad = "icon " + std::to_string(number) + ": not an ICO icon";
  if (ico.size() < 6 || Le16At(ico, 0) != 0 || Le16At(ico, 2) != 1) return Fail(error, bad);
  const size_t count = Le16At(ico, 4);
  if (count == 0 || (ico.size() - 6) / 16 < count) return Fail(error, bad);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t size = Le32At(ico, 6 + 16 * i + 8), offset = Le32At(ico, 6 + 16 * i + 12);
    if (size == 0 || offset > ico.size() || ico.size() - offset < size) return Fail(error, bad);
  }
  const PeId group = PeId::Number(kPeTypeGroupIcon), icon = PeId::Number(kPeTypeIcon);
  if (const PeResource* old = image->Find(group, PeId::Number(number), language)) {
    std::vector<uint16_t> shown = GroupImages(old->data);
    image->Remove(group, PeId::Number(number), language);
    for (uint16_t id : shown) {
      bool elsewhere = false;
      for (const PeResource& r : image->resources()) {
        if (r.type == group) {
          std::vector<uint16_t> others = GroupImages(r.data);
          elsewhere = elsewhere || std::find(others.begin(), others.end(), id) != others.end();
        }
      }
      if (!elsewhere) image->Remove(icon, PeId::Number(id), language);
    }
  }
  std::set<uint16_t> used;
  for (const PeResource& r : image->resources()) {
    if (r.type == icon && !r.name.named()) used.insert(r.name.number);
  }
  std::string directory = ico.substr(0, 6);
  uint32_t next = 1;
  for (size_t i = 0; i < count; ++i) {
    while (used.count(static_cast<uint16_t>(next)) != 0) ++next;
    if (next > 0xFFFF) return Fail(error, "icon " + std::to_string(number) + ": too many images");
    const size_t entry = 6 + 16 * i;
    image->Put({icon, PeId::Number(static_cast<uint16_t>(next)), language,
                ico.substr(Le32At(ico, entry + 12), Le32At(ico, entry + 8)), 0});
    directory += ico.substr(entry, 12);
    platform::PutLe16(&directory, static_cast<uint16_t>(next));
    used.insert(static_cast<uint16_t>(next));
  }
  image->Put({group, PeId::Number(number), language, directory, 0});
  return true;
}

// The check value of what the image now carries, made from the resources as
// the installer finds them: the archive in Japanese, the descriptor in the
// neutral language first. An image without both carries no check, and the
// installer refuses it as damaged.
void PutResourceCheck(PeImage* image) {
  const PeId bin = PeId::Name(platform::kTypeBinary);
  const PeId check = PeId::Number(platform::kResourceCheckNumber);
  const PeResource* archive = image->Find(bin, PeId::Number(151), platform::kLanguageJapanese);
  const PeResource* descriptor = image->Find(bin, PeId::Number(154), platform::kLanguageNeutral);
  if (descriptor == nullptr) {
    descriptor = image->Find(bin, PeId::Number(154), platform::kLanguageJapanese);
  }
  if (archive == nullptr || descriptor == nullptr) {
    image->Remove(bin, check, platform::kLanguageJapanese);
    return;
  }
  std::string value = platform::MakeResourceCheck(archive->data, descriptor->data);
  image->Put({bin, check, platform::kLanguageJapanese, std::move(value), 0});
}

}  // namespace

bool PutBundle(const platform::ResourceBundle& bundle, PeImage* image, std::string* error) {
  using platform::EqualsIgnoringAsciiCase;
  std::map<std::pair<uint16_t, uint16_t>, std::array<std::u16string, 16>> blocks;
  auto addString = [&](uint16_t number, uint16_t language, const std::string& utf8) {
    int units = platform::CodePageToUtf16(platform::kCodePageUtf8, utf8.c_str(), nullptr, 0);
    std::u16string text(units > 0 ? units : 1, u'\0');
    platform::CodePageToUtf16(platform::kCodePageUtf8, utf8.c_str(), text.data(), units);
    text.pop_back();  // the terminator
    if (text.size() > 0xFFFF)
      return Fail(error, "string " + std::to_string(number) + " is too long");
    blocks[{language, static_cast<uint16_t>(number / 16 + 1)}][number % 16] = std::move(text);
    return true;
  };
  for (const platform::BundleEntry& e : bundle.entries()) {
    const std::string what = e.type + " " + (e.name.empty() ? std::to_string(e.number) : e.name);
    if (EqualsIgnoringAsciiCase(e.type, platform::kTypeSetting) &&
        e.name == "downloadPageAddress") {
      if (!addString(platform::kDownloadPageStringNumber, platform::kLanguageJapanese, e.data)) {
        return false;
      }
      continue;
    }
    bool placed = e.name.empty();
    if (!placed) {
    } else if (EqualsIgnoringAsciiCase(e.type, platform::kTypeBinary)) {
      image->Put({PeId::Name("BIN"), PeId::Number(e.number), e.language, e.data, 0});
    } else if (EqualsIgnoringAsciiCase(e.type, platform::kTypeString)) {
      if (!addString(e.number, e.language, e.data)) return false;
    } else if (EqualsIgnoringAsciiCase(e.type, platform::kTypeBitmap)) {
      if (e.data.size() < 14 || e.data.compare(0, 2, "BM") != 0) {
        return Fail(error, "bitmap " + std::to_string(e.number) + ": not a BMP picture");
      }
      image->Put(
          {PeId::Number(kPeTypeBitmap), PeId::Number(e.number), e.language, e.data.substr(14), 0});
    } else if (EqualsIgnoringAsciiCase(e.type, platform::kTypeIcon)) {
      if (!PutIcon(image, e.number, e.language, e.data, error)) return false;
    } else {
      placed = false;
    }
    if (!placed) return Fail(error, "the resource " + what + " has no place in a Windows program");
  }
  PutStrings(image, blocks);
  PutResourceCheck(image);
  return true;
}

namespace {

// One node of a version resource: its length, its value's length (in
// characters for a text, in bytes otherwise), whether its value is text, its
// key, then its value and its children, each on a 4-byte boundary. Empty
// when it is longer than a node can say.
std::string VersionNode(std::u16string_view key, const std::string& value, uint16_t valueLength,
                        bool text, const std::vector<std::string>& children) {
  std::string node(6, '\0');
  for (char16_t c : key) platform::PutLe16(&node, c);
  platform::PutLe16(&node, 0);
  node.resize(AlignUp(node.size(), 4), '\0');
  node += value;
  for (const std::string& child : children) {
    if (child.empty()) return {};
    node.resize(AlignUp(node.size(), 4), '\0');
    node += child;
  }
  if (node.size() > 0xFFFF) return {};
  SetLe16(&node, 0, static_cast<uint16_t>(node.size()));
  SetLe16(&node, 2, valueLength);
  SetLe16(&node, 4, text ? 1 : 0);
  return node;
}

std::string VersionString(std::u16string_view key, const std::u16string& value) {
  std::string bytes;
  for (char16_t c : value) platform::PutLe16(&bytes, c);
  platform::PutLe16(&bytes, 0);
  if (value.size() >= 0xFFFF) return {};
  return VersionNode(key, bytes, static_cast<uint16_t>(value.size() + 1), true, {});
}

constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr uint32_t kFixedFileInfoVersion = 0x00010000;
constexpr uint32_t kFileFlagsMask = 0x3F;       // VS_FFI_FILEFLAGSMASK
constexpr uint32_t kFileOsWindows32 = 0x40004;  // VOS_NT_WINDOWS32
constexpr uint32_t kFileTypeApplication = 1;    // VFT_APP
constexpr uint16_t kCodePageJapanese = 932;

}  // namespace

std::string VersionInfoData(const PeVersionInfo& info) {
  const auto& v = info.version;
  std::u16string number;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i != 0) number.push_back(u'.');
    for (char c : std::to_string(v[i])) number.push_back(static_cast<char16_t>(c));
  }
  std::vector<std::string> strings;
  if (!info.company.empty()) strings.push_back(VersionString(u"CompanyName", info.company));
  strings.push_back(VersionString(u"FileDescription", info.description));
  strings.push_back(VersionString(u"FileVersion", number));
  strings.push_back(VersionString(u"InternalName", info.internalName));
  strings.push_back(VersionString(u"OriginalFilename", info.originalFilename));
  strings.push_back(VersionString(u"ProductName", info.description));
  strings.push_back(VersionString(u"ProductVersion", number));
  std::string table = VersionNode(u"041103A4", "", 0, true, strings);
  std::string stringInfo = VersionNode(u"StringFileInfo", "", 0, true, {table});

  std::string translation;
  platform::PutLe16(&translation, platform::kLanguageJapanese);
  platform::PutLe16(&translation, kCodePageJapanese);
  std::string var = VersionNode(u"Translation", translation, 4, false, {});
  std::string varInfo = VersionNode(u"VarFileInfo", "", 0, true, {var});

  std::string fixed;
  const uint32_t high = uint32_t{v[0]} << 16 | v[1], low = uint32_t{v[2]} << 16 | v[3];
  for (uint32_t field : {kFixedFileInfoSignature, kFixedFileInfoVersion, high, low, high, low,
                         kFileFlagsMask, 0u, kFileOsWindows32, kFileTypeApplication, 0u, 0u, 0u}) {
    platform::PutLe32(&fixed, field);
  }
  return VersionNode(u"VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false,
                     {stringInfo, varInfo});
}

bool PutVersionInfo(const PeVersionInfo& info, PeImage* image, std::string* error) {
  std::string data = VersionInfoData(info);
  if (data.empty()) return Fail(error, "the texts of the version resource are too long");
  const PeId version = PeId::Number(kPeTypeVersion);
  std::vector<PeResource> old;
  for (const PeResource& r : image->resources()) {
    if (r.type == version) old.push_back(r);
  }
  for (const PeResource& r : old) image->Remove(r.type, r.name, r.language);
  image->Put({version, PeId::Number(1), platform::kLanguageJapanese, std::move(data), 0});
  return true;
}

uint32_t PeChecksum(std::string_view image, size_t checksumOffset) {
  auto byte = [&](size_t i) -> uint32_t {
    if (i >= image.size() || (i >= checksumOffset && i - checksumOffset < 4)) return 0;
    return static_cast<unsigned char>(image[i]);
  };
  uint64_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    sum += byte(i) | (byte(i + 1) << 8);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

}  // namespace tovik::maker
