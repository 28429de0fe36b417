// The resource tree of a Windows program (its .rsrc section) without
// Windows: taken apart into a list of resources, and written anew from one.
// The image around it is maker/pe_image.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bundle/bundle_writer.h"

namespace tovik::maker {

// Resource types of Windows that the installer's resources use.
inline constexpr uint16_t kPeTypeBitmap = 2;
inline constexpr uint16_t kPeTypeIcon = 3;
inline constexpr uint16_t kPeTypeString = 6;
inline constexpr uint16_t kPeTypeGroupIcon = 14;
inline constexpr uint16_t kPeTypeVersion = 16;
inline constexpr uint16_t kPeTypeManifest = 24;

// A resource's type or name: a number, or a name in UTF-16 (never empty).
struct PeId {
  uint16_t number = 0;
  std::u16string name;

  bool named() const { return !name.empty(); }
  static PeId Number(uint16_t number);
  static PeId Name(std::string_view ascii);
};

// Names compare as Windows finds them: without regard to case.
bool operator==(const PeId& a, const PeId& b);
// The order of a resource directory's entries: names first, by their upper
// case, then numbers ascending.
bool operator<(const PeId& a, const PeId& b);

// Data of a resource that lies in a file (the add-on's archive), so that it
// is never held in memory: read once for its CRC-32 and its share of the PE
// checksum, and copied when the image is written.
struct PeFileData {
  platform::FileRange range;
  uint32_t crc = 0;
  // The one's complement sum of its 16-bit little-endian words (a last odd
  // byte as the low byte of a word), as it counts from an even offset.
  uint32_t sum = 0;
};

// Reads range once for PeFileData; false when its file ends before it.
// Errors of reading throw FileError.
[[nodiscard]] bool ScanFileData(const platform::FileRange& range, PeFileData* data);

struct PeResource {
  PeId type;
  PeId name;
  uint16_t language = 0;
  std::string data;
  uint32_t codePage = 0;
  // When its range has a file, the data lies there and data is empty.
  PeFileData file{};

  bool inFile() const { return file.range.file != nullptr; }
  uint64_t size() const { return inFile() ? file.range.size : data.size(); }
};

// A part of a program being written: bytes, or data that lies in a file.
struct PePiece {
  std::string bytes;
  PeFileData file{};

  bool inFile() const { return file.range.file != nullptr; }
  uint64_t size() const { return inFile() ? file.range.size : bytes.size(); }
};

bool SameResource(const PeResource& r, const PeId& type, const PeId& name, uint16_t language);

// True when both lists hold the same resources in any order: the same types,
// names, languages, code pages and data, data that lies in a file compared
// by its size and CRC-32.
bool SameResources(const std::vector<PeResource>& a, const std::vector<PeResource>& b);

// Data of an image that is not among its bytes: the data of a resource that
// lies in a file, at offset in the whole image. An image written in pieces
// is read back so, without its archive in memory.
struct PeHole {
  uint64_t offset = 0;
  PeFileData data;
};

// Where a resource tree lies in an image: its offset in file, the bytes from
// there that its section holds (every offset of the tree must fall inside
// them), and how the address of a resource's data becomes an offset in the
// whole image (false when its bytes are not all there). The offsets of file
// leave out the holes (in the order of their offsets); a resource whose data
// is a hole gets it as its data in a file.
struct PeTreeSource {
  const std::string& file;
  size_t base = 0;
  size_t size = 0;
  std::function<bool(uint32_t rva, uint32_t size, size_t* offset)> rvaToOffset;
  std::vector<PeHole> holes = {};
};

// Reads the three levels of the tree (type, name, language) into resources,
// in the tree's order. False, with what is damaged in why ("a loop in its
// directories"), for a tree that leads outside its bytes, into a loop, deeper
// than three levels, to data outside the file, or that lists one type, name
// and language twice.
bool ReadResourceTree(const PeTreeSource& source, std::vector<PeResource>* resources,
                      std::string* why);

// The tree of resources for a section at sectionRva, whose bytes begin at
// fileOffset of the program file, as a resource compiler lays it out: the
// directories of the three levels, the data entries, the names, then the
// data, each piece of data aligned to 8 bytes, and data of at least
// platform::kAlignedDataMinimum bytes on a page boundary of the file. False,
// with a one-line error, when it is too large for a Windows program.
bool BuildResourceTree(const std::vector<PeResource>& resources, uint32_t sectionRva,
                       std::string* tree, std::string* error, uint64_t fileOffset = 0);
// The same tree as pieces: the data of resources that lie in files stays
// there, as pieces of its own.
bool BuildResourceTree(const std::vector<PeResource>& resources, uint32_t sectionRva,
                       std::vector<PePiece>* tree, std::string* error, uint64_t fileOffset = 0);

// The bytes of pieces, their files' data read in: for small images and tests.
std::string JoinPieces(const std::vector<PePiece>& pieces);
// Writes pieces at out's position, their files' data copied by the kernel
// where it can. False when a file ends before its piece does; errors of
// reading and writing throw FileError.
[[nodiscard]] bool WritePieces(const std::vector<PePiece>& pieces, platform::File& out);

}  // namespace tovik::maker
