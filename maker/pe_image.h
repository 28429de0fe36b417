// A Windows program read and written without Windows: a PE image (PE32+ for
// x86-64, or PE32 for x86) with its resources taken apart into a list
// (maker/pe_resources.h), changed, and written back as a new resource
// section, with the section table, the headers and the checksum made to
// match. tovik-mkinstaller makes Windows installers with it
// (docs/resource-bundle.md, "On Windows").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bundle/resource_check.h"
#include "maker/pe_resources.h"

namespace tovik::maker {

// Flags of the file header: Windows copies a program that carries them into
// memory (the swap file) before it runs it from a network share or from a
// removable drive, so that the medium may go while it runs.
inline constexpr uint16_t kPeRemovableRunFromSwap = 0x0400;
inline constexpr uint16_t kPeNetRunFromSwap = 0x0800;

// Resources of at least this many bytes make a large program. Its resource
// section begins on a page boundary of the file (platform::kDataAlignment),
// because Wine maps a section from the program's file only when its data
// begins on one there, and otherwise reads the whole section into memory:
// a 256 MiB add-on cost 278 MiB of memory so, and 23 MiB mapped. Below it,
// a program loaded whole costs less than the padding is worth.
inline constexpr uint64_t kPeLargeResources = 4 * 1024 * 1024;

// The one test of a Windows program's first bytes is the installer's check's.
using bundle::BeginsAsWindowsProgram;

// A Windows program held in memory with its resources as a list.
class PeImage {
 public:
  // Takes the image's bytes apart. False, with a one-line error, for anything
  // that is not a PE32+ x86-64 or PE32 x86 image or whose resource tree is
  // damaged; every offset, size and address is checked against the bytes.
  bool Read(std::string bytes, std::string* error);
  // The same for an image whose bytes lack the holes (in the order of their
  // offsets): an image written in pieces, read back without the data that
  // lies in files, whose resources there get their hole as their data. Such
  // an image is for looking at; Write refuses it.
  bool Read(std::string bytes, std::vector<PeHole> holes, std::string* error);

  const std::vector<PeResource>& resources() const { return resources_; }
  const PeResource* Find(const PeId& type, const PeId& name, uint16_t language) const;
  // Adds the resource, or replaces the one of the same type, name and language.
  void Put(PeResource resource);
  // False when there is no such resource.
  bool Remove(const PeId& type, const PeId& name, uint16_t language);

  // The file header's characteristics, and more of them set or cleared for
  // Write.
  uint16_t characteristics() const;
  void AddCharacteristics(uint16_t flags);
  void RemoveCharacteristics(uint16_t flags);
  // The bytes of every resource's data, as kPeLargeResources counts them.
  uint64_t ResourcesSize() const;

  // The image with the list as its resources: the resource section written
  // anew (added as the last section where there was none), what follows it in
  // the file moved along (an overlay too), sections after it in memory moved
  // where nothing refers to them (the base relocations), and the headers and
  // the checksum made to match. False, with a one-line error, when the image
  // cannot take the new section so.
  bool Write(std::string* out, std::string* error) const;
  // The same image as pieces: the data of resources that lie in files stays
  // there (maker/pe_resources.h), so that the image is written, and its
  // checksum computed, without them in memory.
  bool Write(std::vector<PePiece>* out, std::string* error) const;

 private:
  struct Section {
    size_t header = 0;  // offset of its entry in the section table
    uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawPointer = 0;
    uint32_t characteristics = 0;
  };
  // Where the new resource section goes and what moves for it (pe_image.cc).
  struct Placement;

  bool ReadHeaders(std::string* error);
  bool ReadSections(std::string* error);
  bool CheckSectionLayout(std::string* error) const;
  bool ReadResources(std::string* error);
  // The offset in bytes_ of size bytes at rva, inside one section's raw data;
  // false when they are not all there.
  bool RvaToOffset(uint32_t rva, uint32_t size, size_t* offset) const;
  uint32_t Directory(int index, uint32_t* size = nullptr) const;
  int SectionOf(uint32_t rva) const;

  // The steps of Write, in their order; each fails with one error.
  bool CheckWritable(std::string* error) const;
  bool PlaceSection(Placement* place, std::string* error) const;
  bool PlaceNewSection(Placement* place, std::string* error) const;
  bool PlaceOverOldSection(Placement* place, std::string* error) const;
  bool LayOutSection(const std::vector<PePiece>& tree, Placement* place, std::string* error) const;
  bool MoveFollowingSections(Placement* place, std::string* error) const;
  std::vector<uint32_t> HeldAddresses() const;
  std::vector<PePiece> Splice(const Placement& place) const;
  void PatchSectionTable(const Placement& place, std::vector<PePiece>* image) const;
  void ShiftFileOffsets(const Placement& place, std::vector<PePiece>* image) const;
  void PatchHeaders(const Placement& place, std::vector<PePiece>* image) const;

  // The image's size with its holes.
  uint64_t ImageSize() const;

  std::string bytes_;
  std::vector<PeHole> holes_;
  size_t coff_ = 0;      // the file header, after "PE\0\0"
  size_t optional_ = 0;  // the optional header
  bool pe32Plus_ = true;
  uint32_t directoryCount_ = 0;
  size_t directories_ = 0;  // the data directories
  uint32_t fileAlignment_ = 0, sectionAlignment_ = 0, headersSize_ = 0;
  std::vector<Section> sections_;
  int resourceSection_ = -1;
  std::vector<PeResource> resources_;
};

// The checksum of a PE image as the loader checks it: the 16-bit one's
// complement sum of the file with the checksum field (at checksumOffset)
// taken as zero, plus the file's length.
uint32_t PeChecksum(std::string_view image, size_t checksumOffset);
// The same of an image in pieces, the data that lies in files counted by the
// sums it was scanned for.
uint32_t PeChecksum(const std::vector<PePiece>& image, size_t checksumOffset);

}  // namespace tovik::maker
