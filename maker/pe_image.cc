#include "maker/pe_image.h"

#include <algorithm>
#include <utility>

#include "maker/pe_bytes.h"
#include "platform/file.h"
#include "platform/little_endian.h"

namespace tovik::maker {
namespace {

// The byte helpers of maker/pe_bytes.h.
using namespace pe;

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
constexpr size_t kDebugEntrySize = 28;

constexpr char kNotWindows[] = "not a Windows program";
constexpr char kDamagedHeader[] = "a damaged Windows program (its headers do not fit the file)";
constexpr char kDamagedSections[] = "a damaged Windows program (its section table)";
constexpr char kDamagedResources[] = "damaged resource section";
constexpr char kTooLarge[] = "the resources are too large for a Windows program";
constexpr char kNoRoom[] = "no room in the Windows program's header for a resource section";

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The new image is pieces (maker/pe_resources.h); the fields that a write
// patches (headers, section table, debug directory) lie in its byte pieces,
// never in the data of a resource that lies in a file, and are addressed by
// their offsets in the whole image.
char* ByteAt(std::vector<PePiece>* image, uint64_t at) {
  for (PePiece& piece : *image) {
    if (at < piece.size()) return piece.inFile() ? nullptr : &piece.bytes[at];
    at -= piece.size();
  }
  return nullptr;
}
void SetLe(std::vector<PePiece>* image, size_t at, uint64_t value, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (char* byte = ByteAt(image, at + i)) *byte = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}
void SetLe16(std::vector<PePiece>* image, size_t at, uint16_t value) { SetLe(image, at, value, 2); }
void SetLe32(std::vector<PePiece>* image, size_t at, uint32_t value) { SetLe(image, at, value, 4); }
uint32_t Le32At(std::vector<PePiece>* image, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    const char* byte = ByteAt(image, at + i);
    value |= uint32_t{static_cast<unsigned char>(byte != nullptr ? *byte : 0)} << (8 * i);
  }
  return value;
}
uint64_t SizeOf(const std::vector<PePiece>& pieces) {
  uint64_t size = 0;
  for (const PePiece& piece : pieces) size += piece.size();
  return size;
}

}  // namespace

// Where the new resource section goes and what moves for it. PlaceSection
// fills the first part, LayOutSection and MoveFollowingSections the rest.
struct PeImage::Placement {
  bool adding = false;  // a new last section, where the image has none
  size_t tableEnd = 0;  // the end of the section table: the new entry's place
  uint32_t sectionRva = 0;
  size_t cutStart = 0, cutEnd = 0;  // the bytes of the file that the new section replaces
  uint32_t oldRawSize = 0;
  uint32_t treeSize = 0;
  uint32_t virtualSize = 0;
  uint64_t rawPointer = 0, rawSize = 0;
  std::vector<PePiece> replacement;  // what takes the place of the cut bytes
  int64_t fileDelta = 0;             // how far what follows the cut moves in the file
  int64_t memoryDelta = 0;           // how far the sections of following move in memory
  std::vector<size_t> following;     // the sections after the resources in memory
};

bool PeImage::Read(std::string bytes, std::string* error) {
  return Read(std::move(bytes), {}, error);
}

bool PeImage::Read(std::string bytes, std::vector<PeHole> holes, std::string* error) {
  bytes_ = std::move(bytes);
  holes_ = std::move(holes);
  sections_.clear();
  resources_.clear();
  resourceSection_ = -1;
  return ReadHeaders(error) && ReadSections(error) && ReadResources(error);
}

uint64_t PeImage::ImageSize() const {
  uint64_t size = bytes_.size();
  for (const PeHole& hole : holes_) size += hole.data.range.size;
  return size;
}

bool PeImage::ReadHeaders(std::string* error) {
  const std::string& b = bytes_;
  if (b.size() < 64 || !BeginsAsWindowsProgram(b)) return Fail(error, kNotWindows);
  const uint32_t pe = Le32At(b, 0x3C);
  if (pe > b.size() || b.size() - pe < 24 || b.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    return Fail(error, std::string(kNotWindows) + " (no PE header where its DOS header points)");
  }
  coff_ = pe + 4;
  const uint16_t machine = Le16At(b, coff_);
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
      fileAlignment_ > 0x10000 || sectionAlignment_ < fileAlignment_ ||
      headersSize_ > ImageSize()) {
    return Fail(error, kDamagedHeader);
  }
  return true;
}

bool PeImage::ReadSections(std::string* error) {
  const std::string& b = bytes_;
  const uint16_t sectionCount = Le16At(b, coff_ + 2);
  const size_t table = optional_ + Le16At(b, coff_ + 16);
  if ((b.size() - table) / kSectionHeaderSize < sectionCount) return Fail(error, kDamagedSections);
  // The headers' size holds the section table: what is written over the
  // resource section would otherwise land on the headers themselves.
  if (headersSize_ < table + kSectionHeaderSize * sectionCount) return Fail(error, kDamagedSections);
  // The headers are bytes: a hole lies in the sections' data only.
  if (!holes_.empty() && holes_.front().offset < table + kSectionHeaderSize * sectionCount) {
    return Fail(error, kDamagedSections);
  }
  for (size_t i = 0; i < sectionCount; ++i) {
    Section s;
    s.header = table + kSectionHeaderSize * i;
    s.virtualSize = Le32At(b, s.header + 8);
    s.virtualAddress = Le32At(b, s.header + 12);
    s.rawSize = Le32At(b, s.header + 16);
    s.rawPointer = Le32At(b, s.header + 20);
    s.characteristics = Le32At(b, s.header + 36);
    if (s.rawSize == 0) s.rawPointer = 0;
    if (uint64_t{s.rawPointer} + s.rawSize > ImageSize() ||
        uint64_t{s.virtualAddress} + std::max(s.virtualSize, s.rawSize) > 0xFFFFFFFFu) {
      return Fail(error, "a damaged Windows program (section " + std::to_string(i + 1) +
                             " lies outside the file)");
    }
    sections_.push_back(s);
  }
  return CheckSectionLayout(error);
}

// What the loader refuses and what the writer could not lay out again: a
// section with no size in memory, one whose data or address lies in the
// headers, one beyond the image's size, and two that share addresses.
bool PeImage::CheckSectionLayout(std::string* error) const {
  const uint32_t imageSize = Le32At(bytes_, optional_ + 56);
  auto fail = [error](size_t i, const std::string& what) {
    return Fail(error,
                "a damaged Windows program (section " + std::to_string(i + 1) + " " + what + ")");
  };
  std::vector<size_t> byAddress;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (s.virtualSize == 0) return fail(i, "has no size in memory");
    if ((s.rawSize != 0 && s.rawPointer < headersSize_) || s.virtualAddress < headersSize_) {
      return fail(i, "lies in the headers");
    }
    if (uint64_t{s.virtualAddress} + s.virtualSize > imageSize) {
      return fail(i, "lies beyond the image's size");
    }
    byAddress.push_back(i);
  }
  std::sort(byAddress.begin(), byAddress.end(), [this](size_t a, size_t b) {
    return sections_[a].virtualAddress < sections_[b].virtualAddress;
  });
  for (size_t k = 1; k < byAddress.size(); ++k) {
    const Section& before = sections_[byAddress[k - 1]];
    if (uint64_t{before.virtualAddress} + std::max(before.virtualSize, before.rawSize) >
        sections_[byAddress[k]].virtualAddress) {
      return fail(byAddress[k],
                  "shares its addresses with section " + std::to_string(byAddress[k - 1] + 1));
    }
  }
  return true;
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
  // Empty data may stand at the very end of a section, as the writer lays
  // out an empty resource that comes last.
  if (i < 0 && size == 0 && rva > 0) i = SectionOf(rva - 1);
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
  // The tree's own directories, entries and names lie before any hole.
  const size_t base = section.rawPointer + (rva - section.virtualAddress);
  size_t treeSize = section.rawSize - (rva - section.virtualAddress);
  if (!holes_.empty())
    treeSize = std::min<uint64_t>(
        treeSize, holes_.front().offset - std::min<uint64_t>(base, holes_.front().offset));
  if (base + treeSize > bytes_.size()) treeSize = base > bytes_.size() ? 0 : bytes_.size() - base;
  const PeTreeSource source{
      bytes_, base, treeSize,
      [this](uint32_t at, uint32_t size, size_t* offset) { return RvaToOffset(at, size, offset); },
      holes_};
  std::string why;
  if (!ReadResourceTree(source, &resources_, &why)) {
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

void PeImage::RemoveCharacteristics(uint16_t flags) {
  SetLe16(&bytes_, coff_ + 18, characteristics() & ~flags);
}

uint64_t PeImage::ResourcesSize() const {
  uint64_t size = 0;
  for (const PeResource& r : resources_) size += r.size();
  return size;
}

bool PeImage::Write(std::string* out, std::string* error) const {
  std::vector<PePiece> pieces;
  if (!Write(&pieces, error)) return false;
  *out = JoinPieces(pieces);
  return true;
}

bool PeImage::Write(std::vector<PePiece>* out, std::string* error) const {
  if (!CheckWritable(error)) return false;
  if (resourceSection_ < 0 && resources_.empty()) {
    // The headers may have changed (AddCharacteristics): the checksum follows.
    *out = {{bytes_, {}}};
    SetLe32(out, optional_ + 64, PeChecksum(*out, optional_ + 64));
    return true;
  }
  Placement place;
  std::vector<PePiece> tree;
  if (!PlaceSection(&place, error) ||
      !BuildResourceTree(resources_, place.sectionRva, &tree, error, place.rawPointer) ||
      !LayOutSection(tree, &place, error) || !MoveFollowingSections(&place, error)) {
    return false;
  }
  std::vector<PePiece> image = Splice(place);
  PatchSectionTable(place, &image);
  ShiftFileOffsets(place, &image);
  PatchHeaders(place, &image);
  *out = std::move(image);
  return true;
}

bool PeImage::CheckWritable(std::string* error) const {
  if (bytes_.empty() || !holes_.empty()) return Fail(error, kNotWindows);
  uint32_t signatureSize = 0;
  if (Directory(kDirectorySecurity, &signatureSize) != 0 && signatureSize != 0) {
    return Fail(error, "a signed Windows program; sign the installer, not the bare program");
  }
  return true;
}

// Where the tree goes: over the old resource section, or into a new last one.
bool PeImage::PlaceSection(Placement* place, std::string* error) const {
  if (directoryCount_ <= kDirectoryResource) return Fail(error, kNoRoom);
  place->adding = resourceSection_ < 0;
  place->tableEnd = optional_ + Le16At(bytes_, coff_ + 16) + kSectionHeaderSize * sections_.size();
  if (!(place->adding ? PlaceNewSection(place, error) : PlaceOverOldSection(place, error)))
    return false;
  // The section's place in the file is known before its tree is laid out,
  // which aligns large data to the file. A large section begins on a page
  // boundary of the file (kPeLargeResources), so that it is mapped from there
  // as it is read; an image with sections smaller than a page is mapped flat
  // and keeps its file offsets equal to its addresses.
  uint64_t alignment = place->adding ? fileAlignment_ : 1;
  if (ResourcesSize() >= kPeLargeResources && sectionAlignment_ >= platform::kDataAlignment)
    alignment = platform::kDataAlignment;
  place->rawPointer = AlignUp(place->cutStart, static_cast<uint32_t>(alignment));
  return true;
}

// A new last section, with its entry in the header's room after the table,
// and its data after the last section's in the file (before an overlay).
bool PeImage::PlaceNewSection(Placement* place, std::string* error) const {
  if (sections_.empty()) return Fail(error, "a Windows program without sections");
  const size_t tableEnd = place->tableEnd;
  uint64_t memoryEnd = 0, fileEnd = headersSize_;
  for (const Section& s : sections_) {
    memoryEnd =
        std::max<uint64_t>(memoryEnd, s.virtualAddress + std::max(s.virtualSize, s.rawSize));
    if (s.rawSize != 0) fileEnd = std::max<uint64_t>(fileEnd, s.rawPointer + s.rawSize);
    if (s.rawSize != 0 && s.rawPointer < tableEnd + kSectionHeaderSize) fileEnd = 0;
  }
  bool room = fileEnd != 0 && tableEnd + kSectionHeaderSize <= headersSize_;
  for (size_t i = tableEnd; room && i < tableEnd + kSectionHeaderSize; ++i) room = bytes_[i] == 0;
  if (!room) return Fail(error, kNoRoom);
  if (AlignUp(memoryEnd, sectionAlignment_) > 0xFFFFFFFFu) return Fail(error, kDamagedSections);
  place->sectionRva = static_cast<uint32_t>(AlignUp(memoryEnd, sectionAlignment_));
  place->cutStart = place->cutEnd = fileEnd;
  return true;
}

// The old resource section's place, which it must not share with other data.
bool PeImage::PlaceOverOldSection(Placement* place, std::string* error) const {
  const Section& s = sections_[resourceSection_];
  place->sectionRva = s.virtualAddress;
  for (int d = 0; d < static_cast<int>(directoryCount_); ++d) {
    uint32_t rva = Directory(d);
    if (d != kDirectorySecurity && rva != 0 && SectionOf(rva) == resourceSection_ &&
        (d != kDirectoryResource || rva != place->sectionRva)) {
      return Fail(error, "the resources share their section with other data");
    }
  }
  if (s.rawPointer < headersSize_) return Fail(error, kDamagedSections);
  place->cutStart = s.rawPointer;
  place->cutEnd = place->cutStart + s.rawSize;
  place->oldRawSize = s.rawSize;
  return true;
}

// The section's bytes in the file, padded to the file alignment, and how far
// what follows them moves; which must keep every later section aligned and
// clear of the cut.
bool PeImage::LayOutSection(const std::vector<PePiece>& tree, Placement* place,
                            std::string* error) const {
  const uint64_t treeSize = SizeOf(tree);
  place->treeSize = static_cast<uint32_t>(treeSize);
  place->virtualSize = place->treeSize;
  place->rawSize = AlignUp(treeSize, fileAlignment_);
  std::vector<PePiece>& replacement = place->replacement;
  replacement = {{std::string(place->rawPointer - place->cutStart, '\0'), {}}};
  replacement.insert(replacement.end(), tree.begin(), tree.end());
  replacement.push_back({std::string(place->rawSize - treeSize, '\0'), {}});
  const int64_t fileDelta = static_cast<int64_t>(SizeOf(replacement)) -
                            static_cast<int64_t>(place->cutEnd - place->cutStart);
  place->fileDelta = fileDelta;
  if (bytes_.size() + fileDelta > 0xFFFFFFFFu) return Fail(error, kTooLarge);
  for (const Section& s : sections_) {
    if (s.rawPointer >= place->cutEnd && fileDelta % static_cast<int64_t>(fileAlignment_) != 0)
      return Fail(error, kDamagedSections);
    if (s.rawSize != 0 && !place->adding && &s != &sections_[resourceSection_] &&
        s.rawPointer < place->cutEnd && s.rawPointer + s.rawSize > place->cutStart) {
      return Fail(error, kDamagedSections);
    }
  }
  return true;
}

// The addresses that something in the program holds: data directories, the
// entry point, the debug data, and the pages that base relocations patch.
std::vector<uint32_t> PeImage::HeldAddresses() const {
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
  return held;
}

// What follows the resource section in memory moves with its end, where
// nothing refers into it but the base relocations' own directory. What cannot
// move down stays, and the resource section keeps its end; what cannot move
// up is refused.
bool PeImage::MoveFollowingSections(Placement* place, std::string* error) const {
  if (place->adding) return true;
  const uint32_t sectionRva = place->sectionRva;
  uint64_t next = 0xFFFFFFFFFull;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].virtualAddress > sectionRva) {
      place->following.push_back(i);
      next = std::min<uint64_t>(next, sections_[i].virtualAddress);
    }
  }
  if (!place->following.empty()) {
    place->memoryDelta = static_cast<int64_t>(AlignUp(sectionRva + uint64_t{place->virtualSize},
                                                      sectionAlignment_)) -
                         static_cast<int64_t>(next);
  }
  const std::vector<uint32_t> held = HeldAddresses();
  for (size_t i : place->following) {
    if (place->memoryDelta == 0) break;
    const Section& s = sections_[i];
    bool movable = (s.characteristics & (kSectionCode | kSectionExecute)) == 0 &&
                   (s.characteristics & kSectionDiscardable) != 0;
    for (uint32_t rva : held) {
      if (rva >= s.virtualAddress && rva - s.virtualAddress < std::max(s.virtualSize, s.rawSize)) {
        movable = false;
      }
    }
    if (movable) continue;
    if (place->memoryDelta > 0) {
      std::string name = bytes_.substr(s.header, 8);
      name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
      // A name is any bytes; the error stays one line of text.
      for (char& c : name) c = c >= 0x20 && c < 0x7F ? c : '?';
      return Fail(error,
                  "the section " + name + " follows the resources in memory and cannot be moved");
    }
    place->virtualSize = static_cast<uint32_t>(next - sectionRva);
    place->memoryDelta = 0;
    break;
  }
  return true;
}

std::vector<PePiece> PeImage::Splice(const Placement& place) const {
  std::vector<PePiece> image{{bytes_.substr(0, place.cutStart), {}}};
  image.insert(image.end(), place.replacement.begin(), place.replacement.end());
  image.push_back({bytes_.substr(place.cutEnd), {}});
  return image;
}

// The resource section's sizes, the addresses of the sections that move in
// memory, and a new entry where the section is new.
void PeImage::PatchSectionTable(const Placement& place, std::vector<PePiece>* image) const {
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (static_cast<int>(i) == resourceSection_) {
      SetLe32(image, s.header + 8, place.virtualSize);
      SetLe32(image, s.header + 16, static_cast<uint32_t>(place.rawSize));
      SetLe32(image, s.header + 20, static_cast<uint32_t>(place.rawPointer));
    } else if (std::find(place.following.begin(), place.following.end(), i) !=
               place.following.end()) {
      SetLe32(image, s.header + 12, static_cast<uint32_t>(s.virtualAddress + place.memoryDelta));
    }
  }
  if (place.adding) {
    std::string header(".rsrc\0\0\0", 8);
    platform::PutLe32(&header, place.virtualSize);
    platform::PutLe32(&header, place.sectionRva);
    platform::PutLe32(&header, static_cast<uint32_t>(place.rawSize));
    platform::PutLe32(&header, static_cast<uint32_t>(place.rawPointer));
    header.append(12, '\0');
    platform::PutLe32(&header, kSectionInitializedData | kSectionRead);
    for (size_t i = 0; i < header.size(); ++i)
      SetLe(image, place.tableEnd + i, header[i] & 0xFF, 1);
    SetLe16(image, coff_ + 2, static_cast<uint16_t>(sections_.size() + 1));
  }
}

// The file offsets that point past the cut move with what they point at:
// the other sections' data, relocations and line numbers, the symbol table
// (after every section), and the debug data.
void PeImage::ShiftFileOffsets(const Placement& place, std::vector<PePiece>* image) const {
  auto shift = [&](size_t at) {
    uint32_t value = Le32At(image, at);
    if (value != 0 && value >= place.cutEnd)
      SetLe32(image, at, static_cast<uint32_t>(value + place.fileDelta));
  };
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (static_cast<int>(i) == resourceSection_) continue;
    for (size_t field : {20, 24, 28}) shift(sections_[i].header + field);
  }
  shift(coff_ + 8);
  uint32_t size = 0;
  size_t at = 0;
  uint32_t debug = Directory(kDirectoryDebug, &size);
  if (debug != 0 && RvaToOffset(debug, size, &at)) {
    if (at >= place.cutEnd) at += place.fileDelta;
    for (size_t k = 0; k + kDebugEntrySize <= size; k += kDebugEntrySize) shift(at + k + 24);
  }
}

// The directories of the resources and of the base relocations (when their
// section moved), the image's size, its initialized data, and last the
// checksum over all of it.
void PeImage::PatchHeaders(const Placement& place, std::vector<PePiece>* image) const {
  const int relocationSection = SectionOf(Directory(kDirectoryRelocations));
  if (place.memoryDelta != 0 && Directory(kDirectoryRelocations) != 0 &&
      std::find(place.following.begin(), place.following.end(), relocationSection) !=
          place.following.end()) {
    SetLe32(image, directories_ + 8 * kDirectoryRelocations,
            static_cast<uint32_t>(Directory(kDirectoryRelocations) + place.memoryDelta));
  }
  SetLe32(image, directories_ + 8 * kDirectoryResource, place.sectionRva);
  SetLe32(image, directories_ + 8 * kDirectoryResource + 4, place.treeSize);
  uint64_t imageEnd = place.adding ? place.sectionRva + uint64_t{place.virtualSize} : 0;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    const uint32_t va = Le32At(image, s.header + 12);
    const uint64_t size = static_cast<int>(i) == resourceSection_
                              ? place.virtualSize
                              : std::max(s.virtualSize, s.rawSize);
    imageEnd = std::max<uint64_t>(imageEnd, va + size);
  }
  SetLe32(image, optional_ + 56, static_cast<uint32_t>(AlignUp(imageEnd, sectionAlignment_)));
  const int64_t initialized = int64_t{Le32At(image, optional_ + 8)} +
                              static_cast<int64_t>(place.rawSize) - int64_t{place.oldRawSize};
  SetLe32(image, optional_ + 8, static_cast<uint32_t>(std::max<int64_t>(initialized, 0)));
  SetLe32(image, optional_ + 64, PeChecksum(*image, optional_ + 64));
}

uint32_t PeChecksum(const std::vector<PePiece>& image, size_t checksumOffset) {
  // Each byte counts as the low or the high byte of its word by its offset's
  // parity; data that lies in a file brings the sum it was scanned for, which
  // counts its bytes from an even offset, and is turned round at an odd one.
  uint64_t sum = 0, offset = 0;
  for (const PePiece& piece : image) {
    if (piece.inFile()) {
      const uint32_t part = piece.file.sum;
      sum += (offset & 1) == 0 ? part : ((part & 0xFF) << 8) | (part >> 8);
    } else {
      for (size_t i = 0; i < piece.bytes.size(); ++i) {
        const uint64_t at = offset + i;
        if (at >= checksumOffset && at - checksumOffset < 4) continue;
        sum += uint64_t{static_cast<unsigned char>(piece.bytes[i])} << (8 * (at & 1));
      }
    }
    offset += piece.size();
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + offset);
}

uint32_t PeChecksum(std::string_view image, size_t checksumOffset) {
  return PeChecksum(std::vector<PePiece>{{std::string(image), {}}}, checksumOffset);
}

}  // namespace tovik::maker
