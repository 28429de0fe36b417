#include "maker/pe_resources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "maker/pe_bytes.h"
#include "platform/crc32.h"
#include "platform/file.h"

namespace tovik::maker {
namespace {

// The byte helpers of maker/pe_bytes.h.
using namespace pe;

// In an entry's first field this bit marks the offset of a name instead of a number; in the
// second, a further directory instead of a data entry. Offsets therefore have 31 bits.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDataEntrySize = 16;

// The upper case by which Windows orders and compares resource names: ASCII
// and Latin-1 letters.
char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // 0xF7 is the division sign, not a letter, and 0xFF is left alone because its upper case lies
  // outside Latin-1. For example, 0xE9 becomes 0xC9.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

// Negative, zero or positive as a sorts before, with or after b. When one name is the start of the
// other, the shorter comes first: "ICON" before "icon2".
int CompareNames(const std::u16string& a, const std::u16string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    char16_t x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Walks a tree in an image. Each directory is entered once: a tree that
// leads to one twice has a loop, or would multiply its resources.
class TreeReader {
 public:
  // Keeps references to source and its file, so both must outlive the reader. Resources are
  // appended to the vector.
  TreeReader(const PeTreeSource& source, std::vector<PeResource>* resources)
      : source_(source), b_(source.file), resources_(resources) {}

  // The directory at offset of level 0 (types), 1 (names) or 2 (languages).
  bool Walk(uint32_t offset, int level) {
    if (!seen_.insert(offset).second) return Fail(&why_, "a loop in its directories");
    if (!Fits(offset, kDirectoryHeaderSize)) return Fail(&why_, "a directory outside it");
    const size_t base = source_.base;
    // Named and numbered entries are counted apart but lie in one array: 3 named and 2 numbered
    // make 5 entries, 40 bytes that must fit after the header.
    const size_t count = size_t{Le16At(b_, base + offset + 12)} + Le16At(b_, base + offset + 14);
    if (!Fits(offset + kDirectoryHeaderSize, kDirectoryEntrySize * count)) {
      return Fail(&why_, "a directory outside it");
    }
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = base + offset + kDirectoryHeaderSize + kDirectoryEntrySize * i;
      PeId id;
      if (!ReadId(Le32At(b_, entry), level, &id)) return false;
      const uint32_t target = Le32At(b_, entry + 4);
      if (level < 2) {
        if (!(target & kHighBit)) return Fail(&why_, "data where a directory belongs");
        // Remembers the type or name above the directory about to be entered, for ReadData to copy
        // into each resource found below it; the next sibling overwrites it.
        path_[level] = std::move(id);
        if (!Walk(target & ~kHighBit, level + 1)) return false;
      } else if (!ReadData(target, id.number)) {
        return false;
      }
    }
    return true;
  }

  // No type, name and language twice: Windows would find only one of them,
  // and a writer that replaces one would keep the other.
  bool CheckUnique() {
    // The set orders by PeId's operator<, so "Logo" and "LOGO" of one type and language count as
    // duplicates.
    std::set<std::tuple<PeId, PeId, uint16_t>> listed;
    for (const PeResource& r : *resources_) {
      if (!listed.emplace(r.type, r.name, r.language).second) {
        return Fail(&why_, "one type, name and language listed twice");
      }
    }
    return true;
  }

  const std::string& why() const { return why_; }

 private:
  // Testing at first keeps the subtraction from wrapping below zero. With 100 bytes, 8 bytes at 96
  // fail because only 4 remain.
  bool Fits(uint64_t at, uint64_t size) const {
    return at <= source_.size && source_.size - at >= size;
  }

  // Expects a fresh id, since a name is appended to it unit by unit. A name is stored as a 16-bit
  // count of UTF-16 units, then the units themselves.
  bool ReadId(uint32_t nameField, int level, PeId* id) {
    const size_t base = source_.base;
    if (nameField & kHighBit) {
      const uint32_t at = nameField & ~kHighBit;
      if (level == 2 || !Fits(at, 2)) return Fail(&why_, "a name outside it");
      const size_t length = Le16At(b_, base + at);
      // An empty name must fail here: PeId takes an empty name to mean a number, so it would turn
      // into number 0.
      if (length == 0 || !Fits(at + 2, 2 * length)) return Fail(&why_, "a name outside it");
      for (size_t k = 0; k < length; ++k) id->name.push_back(Le16At(b_, base + at + 2 + 2 * k));
      return true;
    }
    if (nameField > 0xFFFF) return Fail(&why_, "a number out of range");
    id->number = static_cast<uint16_t>(nameField);
    return true;
  }

  bool ReadData(uint32_t target, uint16_t language) {
    if (target & kHighBit) return Fail(&why_, "deeper than three levels");
    if (!Fits(target, kDataEntrySize)) return Fail(&why_, "a data entry outside it");
    const size_t entry = source_.base + target;
    const uint32_t dataRva = Le32At(b_, entry);
    const uint32_t dataSize = Le32At(b_, entry + 4);
    size_t dataOffset = 0;
    total_ += dataSize;
    uint64_t imageSize = b_.size();
    for (const PeHole& hole : source_.holes) imageSize += hole.data.range.size;
    if (!source_.rvaToOffset(dataRva, dataSize, &dataOffset) || total_ > imageSize) {
      return Fail(&why_, "a resource's data outside the file");
    }
    PeResource resource{path_[0], path_[1], language, {}, Le32At(b_, entry + 8)};
    // The data is a hole, or lies between holes, whose sizes come off its offset.
    uint64_t at = dataOffset;
    for (const PeHole& hole : source_.holes) {
      const uint64_t size = hole.data.range.size;
      if (dataOffset + uint64_t{dataSize} <= hole.offset) break;
      if (dataOffset == hole.offset && dataSize == size) {
        resource.file = hole.data;
        resources_->push_back(std::move(resource));
        return true;
      }
      if (dataOffset < hole.offset + size) return Fail(&why_, "a resource's data across a hole");
      at -= size;
    }
    if (at + dataSize > b_.size()) return Fail(&why_, "a resource's data outside the file");
    resource.data = b_.substr(static_cast<size_t>(at), dataSize);
    resources_->push_back(std::move(resource));
    return true;
  }

  const PeTreeSource& source_;
  const std::string& b_;
  std::vector<PeResource>* resources_;
  std::set<uint32_t> seen_;
  uint64_t total_ = 0;
  PeId path_[2];
  std::string why_;
};

// The nodes point into the caller's resources, which must stay in place while the nodes are used.
struct NameNode {
  const PeId* id;
  std::vector<const PeResource*> languages;
};
struct TypeNode {
  const PeId* id;
  std::vector<NameNode> names;
};

// The resources in the order of the tree, and grouped as its directories.
struct SortedResources {
  std::vector<const PeResource*> all;
  std::vector<TypeNode> types;
};

SortedResources SortResources(const std::vector<PeResource>& resources) {
  SortedResources sorted;
  for (const PeResource& r : resources) sorted.all.push_back(&r);
  std::stable_sort(sorted.all.begin(), sorted.all.end(),
                   [](const PeResource* a, const PeResource* b) {
                     if (!(a->type == b->type)) return a->type < b->type;
                     if (!(a->name == b->name)) return a->name < b->name;
                     return a->language < b->language;
                   });
  auto& types = sorted.types;
  for (const PeResource* r : sorted.all) {
    // Equal types are adjacent after sorting, so comparing with the last group is enough. A group
    // takes its id from its first resource, whose spelling is the one written when others differ
    // in case.
    if (types.empty() || !(*types.back().id == r->type)) types.push_back({&r->type, {}});
    auto& names = types.back().names;
    if (names.empty() || !(*names.back().id == r->name)) names.push_back({&r->name, {}});
    names.back().languages.push_back(r);
  }
  return sorted;
}

// Where each part of the tree lies, from its start: the directories of the
// three levels, the data entries, the names, and the data.
struct TreeLayout {
  // The first is indexed by type; the second runs on through the names of all types.
  std::vector<uint64_t> typeDirectories, nameDirectories;
  uint64_t dataEntries = 0;
  // Keyed by exact spelling, unlike PeId's comparison. The offsets below run parallel to
  // SortedResources::all.
  std::map<std::u16string, uint64_t> strings;
  std::vector<uint64_t> dataOffsets;
  uint64_t size = 0;
};

TreeLayout LayOutTree(const SortedResources& sorted, uint64_t fileOffset) {
  auto directorySize = [](size_t entries) {
    return kDirectoryHeaderSize + kDirectoryEntrySize * entries;
  };
  TreeLayout layout;
  uint64_t offset = directorySize(sorted.types.size());
  for (const TypeNode& t : sorted.types) {
    layout.typeDirectories.push_back(offset);
    offset += directorySize(t.names.size());
  }
  for (const TypeNode& t : sorted.types) {
    for (const NameNode& n : t.names) {
      layout.nameDirectories.push_back(offset);
      offset += directorySize(n.languages.size());
    }
  }
  layout.dataEntries = offset;
  offset += kDataEntrySize * sorted.all.size();
  for (const PeResource* r : sorted.all) {
    for (const PeId* id : {&r->type, &r->name}) {
      if (id->named() && layout.strings.emplace(id->name, offset).second)
        offset += 2 + 2 * id->name.size();
    }
  }
  for (const PeResource* r : sorted.all) {
    offset = AlignUp(offset, 8);
    // Large data (the add-on's archive) begins on a page boundary of the
    // file, from where the installer copies it fastest; the tree's addresses
    // follow, so Windows loads the same resources.
    if (r->size() >= platform::kAlignedDataMinimum && (fileOffset + offset) % 8 == 0)
      offset += platform::PaddingToAlign(fileOffset + offset);
    layout.dataOffsets.push_back(offset);
    offset += r->size();
  }
  layout.size = AlignUp(offset, 8);
  return layout;
}

// Writes the tree of layout into tree, which has its size. Offsets in the
// tree are from its start, which lies at sectionRva; the data entries hold
// addresses.
class TreeWriter {
 public:
  TreeWriter(const TreeLayout& layout, uint32_t sectionRva, std::string* tree)
      : layout_(layout), sectionRva_(sectionRva), tree_(tree) {}

  void Write(const std::vector<TypeNode>& types) {
    std::vector<const PeId*> ids;
    for (const TypeNode& t : types) ids.push_back(t.id);
    WriteHeader(0, ids);
    // These two run on across types and are not reset, matching the order in which LayOutTree
    // filled its vectors.
    size_t nameIndex = 0, dataIndex = 0;
    for (size_t ti = 0; ti < types.size(); ++ti) {
      const uint64_t typeDirectory = layout_.typeDirectories[ti];
      WriteEntry(kDirectoryHeaderSize + kDirectoryEntrySize * ti, *types[ti].id,
                 kHighBit | static_cast<uint32_t>(typeDirectory));
      ids.clear();
      for (const NameNode& n : types[ti].names) ids.push_back(n.id);
      WriteHeader(typeDirectory, ids);
      for (size_t ni = 0; ni < types[ti].names.size(); ++ni, ++nameIndex) {
        const NameNode& n = types[ti].names[ni];
        const uint64_t directory = layout_.nameDirectories[nameIndex];
        WriteEntry(typeDirectory + kDirectoryHeaderSize + kDirectoryEntrySize * ni, *n.id,
                   kHighBit | static_cast<uint32_t>(directory));
        // Languages are numbers, so only the count of numbered entries is set and the named count
        // stays zero.
        SetLe16(tree_, directory + 14, static_cast<uint16_t>(n.languages.size()));
        for (size_t li = 0; li < n.languages.size(); ++li, ++dataIndex) {
          WriteData(directory + kDirectoryHeaderSize + kDirectoryEntrySize * li, *n.languages[li],
                    dataIndex);
        }
      }
    }
    for (const auto& [name, at] : layout_.strings) {
      SetLe16(tree_, at, static_cast<uint16_t>(name.size()));
      for (size_t i = 0; i < name.size(); ++i) SetLe16(tree_, at + 2 + 2 * i, name[i]);
    }
  }

 private:
  // The lookup of a name relies on LayOutTree having stored the name of every named type and
  // resource; at() would throw otherwise.
  void WriteEntry(size_t at, const PeId& id, uint32_t target) {
    SetLe32(tree_, at,
            id.named() ? kHighBit | static_cast<uint32_t>(layout_.strings.at(id.name)) : id.number);
    SetLe32(tree_, at + 4, target);
  }

  // Writes only the two counts; the 12 bytes before them keep the zeros the buffer was filled
  // with. The ids must come names first, as the sorting leaves them.
  void WriteHeader(size_t at, const std::vector<const PeId*>& ids) {
    size_t named = static_cast<size_t>(
        std::count_if(ids.begin(), ids.end(), [](const PeId* id) { return id->named(); }));
    SetLe16(tree_, at + 12, static_cast<uint16_t>(named));
    SetLe16(tree_, at + 14, static_cast<uint16_t>(ids.size() - named));
  }

  // The language's entry at at and the resource's data entry; the data
  // follows the tree's directories and entries, as pieces of their own.
  void WriteData(size_t at, const PeResource& r, size_t index) {
    const uint64_t entry = layout_.dataEntries + kDataEntrySize * index;
    WriteEntry(at, PeId::Number(r.language), static_cast<uint32_t>(entry));
    // An address in the image, not an offset in the tree: with the section at 0x4000, data at
    // offset 88 gets 0x4058.
    SetLe32(tree_, entry, static_cast<uint32_t>(sectionRva_ + layout_.dataOffsets[index]));
    SetLe32(tree_, entry + 4, static_cast<uint32_t>(r.size()));
    SetLe32(tree_, entry + 8, r.codePage);
  }

  const TreeLayout& layout_;
  const uint32_t sectionRva_;
  std::string* tree_;
};

}  // namespace

PeId PeId::Number(uint16_t number) {
  PeId id;
  id.number = number;
  return id;
}

PeId PeId::Name(std::string_view ascii) {
  PeId id;
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (char c : ascii) id.name.push_back(static_cast<unsigned char>(c));
  return id;
}

// A name never equals a number, even the name "5" and the number 5. Equality and order both use
// CompareNames, so sorting and grouping agree.
bool operator==(const PeId& a, const PeId& b) {
  if (a.named() != b.named()) return false;
  return a.named() ? CompareNames(a.name, b.name) == 0 : a.number == b.number;
}

bool operator<(const PeId& a, const PeId& b) {
  if (a.named() != b.named()) return a.named();
  return a.named() ? CompareNames(a.name, b.name) < 0 : a.number < b.number;
}

bool SameResource(const PeResource& r, const PeId& type, const PeId& name, uint16_t language) {
  return r.type == type && r.name == name && r.language == language;
}

bool SameResources(const std::vector<PeResource>& a, const std::vector<PeResource>& b) {
  if (a.size() != b.size()) return false;
  for (const PeResource& r : a) {
    auto same = [&r](const PeResource& o) {
      if (!SameResource(o, r.type, r.name, r.language) || o.codePage != r.codePage ||
          o.size() != r.size()) {
        return false;
      }
      const auto crc = [](const PeResource& x) {
        return x.inFile() ? x.file.crc : platform::Crc32(x.data.data(), x.data.size());
      };
      return o.inFile() || r.inFile() ? crc(o) == crc(r) : o.data == r.data;
    };
    if (std::none_of(b.begin(), b.end(), same)) return false;
  }
  return true;
}

bool ReadResourceTree(const PeTreeSource& source, std::vector<PeResource>* resources,
                      std::string* why) {
  TreeReader reader(source, resources);
  if (reader.Walk(0, 0) && reader.CheckUnique()) return true;
  // Nothing of a damaged tree is handed on, and whatever the vector held before the call goes too.
  resources->clear();
  *why = reader.why();
  return false;
}

bool BuildResourceTree(const std::vector<PeResource>& resources, uint32_t sectionRva,
                       std::vector<PePiece>* tree, std::string* error, uint64_t fileOffset) {
  const SortedResources sorted = SortResources(resources);
  const TreeLayout layout = LayOutTree(sorted, fileOffset);
  if (layout.size >= kHighBit || sectionRva + layout.size > 0xFFFFFFFFu) {
    return Fail(error, "the resources are too large for a Windows program");
  }
  // The directories, entries and names lie before the first data; the data
  // follows in the order of the layout, each piece at its offset.
  std::string head(layout.dataOffsets.empty() ? layout.size : layout.dataOffsets.front(), '\0');
  TreeWriter(layout, sectionRva, &head).Write(sorted.types);
  tree->clear();
  tree->push_back({std::move(head), {}});
  uint64_t offset = tree->back().size();
  for (size_t i = 0; i < sorted.all.size(); ++i) {
    const PeResource& r = *sorted.all[i];
    if (tree->back().inFile()) tree->push_back({});
    tree->back().bytes.append(layout.dataOffsets[i] - offset, '\0');
    if (r.inFile()) {
      tree->push_back({{}, r.file});
    } else {
      tree->back().bytes += r.data;
    }
    offset = layout.dataOffsets[i] + r.size();
  }
  if (tree->back().inFile()) tree->push_back({});
  tree->back().bytes.append(layout.size - offset, '\0');
  return true;
}

bool BuildResourceTree(const std::vector<PeResource>& resources, uint32_t sectionRva,
                       std::string* tree, std::string* error, uint64_t fileOffset) {
  std::vector<PePiece> pieces;
  if (!BuildResourceTree(resources, sectionRva, &pieces, error, fileOffset)) return false;
  *tree = JoinPieces(pieces);
  return true;
}

std::string JoinPieces(const std::vector<PePiece>& pieces) {
  std::string bytes;
  for (const PePiece& piece : pieces) {
    if (!piece.inFile()) {
      bytes += piece.bytes;
      continue;
    }
    const platform::FileRange& range = piece.file.range;
    std::string data(static_cast<size_t>(range.size), '\0');
    range.file->Seek(range.offset);
    // Cuts the buffer to what was read, so its zeros never stand for bytes the file did not give.
    data.resize(range.file->Read(data.data(), data.size()));
    bytes += data;
  }
  return bytes;
}

// On false, the pieces before the failing one are already in out.
bool WritePieces(const std::vector<PePiece>& pieces, platform::File& out) {
  for (const PePiece& piece : pieces) {
    if (!piece.inFile()) {
      out.Write(piece.bytes.data(), piece.bytes.size());
    } else if (const platform::FileRange& range = piece.file.range;
               out.CopyFrom(*range.file, range.offset, range.size) != range.size) {
      return false;
    }
  }
  return true;
}

bool ScanFileData(const platform::FileRange& range, PeFileData* data) {
  constexpr size_t kChunk = 1024 * 1024;  // even, so words never straddle two
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kChunk);
  data->range = range;
  data->crc = 0;
  // One chunk can add nearly 2^35, so 32 bits would not hold the sum.
  uint64_t sum = 0;
  range.file->Seek(range.offset);
  for (uint64_t left = range.size; left > 0;) {
    size_t got =
        range.file->Read(buffer.get(), static_cast<size_t>(std::min<uint64_t>(left, kChunk)));
    if (got == 0) return false;
    // Passing the last result back in makes the CRC that of the whole range, not of one chunk.
    data->crc = platform::Crc32(buffer.get(), got, data->crc);
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.get());
    // The bytes 01 02 03 add 0x0201 and 0x0003, giving 0x0204.
    for (size_t i = 0; i < got; i += 2) {
      sum += p[i] | (i + 1 < got ? uint32_t{p[i + 1]} << 8 : 0u);
    }
    // Adds the carries back in at the low end, as a one's complement sum needs: 0x1FFFF becomes
    // 0x10000, and a second fold gives 1.
    sum = (sum & 0xFFFF) + (sum >> 16);
    left -= got;
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  data->sum = static_cast<uint32_t>(sum);
  return true;
}

}  // namespace tovik::maker
