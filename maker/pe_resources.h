// The resources of a Windows program, read and written without Windows: the
// resource tree of a PE image (PE32+ for x86-64, or PE32 for x86) taken apart
// into a list, changed, and written back as a new resource section, with the
// section table, the headers and the checksum made to match. tovik-mkinstaller
// makes Windows installers with it (docs/resource-bundle.md, "On Windows").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resource_bundle.h"

namespace tovik::maker {

// Resource types of Windows that the installer's resources use.
inline constexpr uint16_t kPeTypeBitmap = 2;
inline constexpr uint16_t kPeTypeIcon = 3;
inline constexpr uint16_t kPeTypeString = 6;
inline constexpr uint16_t kPeTypeGroupIcon = 14;
inline constexpr uint16_t kPeTypeVersion = 16;
inline constexpr uint16_t kPeTypeManifest = 24;

// Flags of the file header: Windows copies a program that carries them into
// memory (the swap file) before it runs it from a network share or from a
// removable drive, so that the medium may go while it runs.
inline constexpr uint16_t kPeRemovableRunFromSwap = 0x0400;
inline constexpr uint16_t kPeNetRunFromSwap = 0x0800;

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

struct PeResource {
  PeId type;
  PeId name;
  uint16_t language = 0;
  std::string data;
  uint32_t codePage = 0;
};

// A Windows program held in memory with its resources as a list.
class PeImage {
 public:
  // Takes the image's bytes apart. False, with a one-line error, for anything
  // that is not a PE32+ x86-64 or PE32 x86 image or whose resource tree is
  // damaged; every offset, size and address is checked against the bytes.
  bool Read(std::string bytes, std::string* error);

  const std::vector<PeResource>& resources() const { return resources_; }
  const PeResource* Find(const PeId& type, const PeId& name, uint16_t language) const;
  // Adds the resource, or replaces the one of the same type, name and language.
  void Put(PeResource resource);
  // False when there is no such resource.
  bool Remove(const PeId& type, const PeId& name, uint16_t language);

  // The file header's characteristics, and more of them set for Write.
  uint16_t characteristics() const;
  void AddCharacteristics(uint16_t flags);

  // The image with the list as its resources: the resource section written
  // anew (added as the last section where there was none), what follows it in
  // the file moved along (an overlay too), sections after it in memory moved
  // where nothing refers to them (the base relocations), and the headers and
  // the checksum made to match. False, with a one-line error, when the image
  // cannot take the new section so.
  bool Write(std::string* out, std::string* error) const;

 private:
  struct Section {
    size_t header = 0;  // offset of its entry in the section table
    uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawPointer = 0;
    uint32_t characteristics = 0;
  };

  bool ReadResources(std::string* error);
  // The offset in bytes_ of size bytes at rva, inside one section's raw data;
  // false when they are not all there.
  bool RvaToOffset(uint32_t rva, uint32_t size, size_t* offset) const;
  uint32_t Directory(int index, uint32_t* size = nullptr) const;
  int SectionOf(uint32_t rva) const;

  std::string bytes_;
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

// Puts the bundle's resources into image as the Windows installer reads them:
// BIN N as type "BIN" number N, strings as blocks of the string table (the
// setting downloadPageAddress as string 133), a bitmap without its file
// header, an icon as a group with its images (the images of a group it
// replaces removed), and "BIN" 155 the check value (platform/resource_check.h)
// of the archive and the descriptor that the program then carries. False,
// with a one-line error, for a resource that has no place there or a picture
// that is not of its kind.
bool PutBundle(const platform::ResourceBundle& bundle, PeImage* image, std::string* error);

// What a version resource says of a program. Texts are UTF-16.
struct PeVersionInfo {
  std::array<uint16_t, 4> version = {1, 0, 0, 0};  // the file's and the product's
  std::u16string description;                      // FileDescription and ProductName
  std::u16string company;                          // CompanyName; left out when empty
  std::u16string internalName;
  std::u16string originalFilename;
};

// The VS_VERSIONINFO block of info as a resource compiler writes it: the
// fixed file information of an application for 32-bit Windows, one string
// table in Japanese with code page 932 ("041103A4"), and the translation
// 0x0411, 932 that names it. Empty when the texts are too long for it (a
// node's length is 16 bits).
std::string VersionInfoData(const PeVersionInfo& info);

// Makes info the image's only version resource: number 1 in Japanese, every
// version resource it carried before removed. False, with a one-line error,
// when the texts are too long for it.
bool PutVersionInfo(const PeVersionInfo& info, PeImage* image, std::string* error);

// The checksum of a PE image as the loader checks it: the 16-bit one's
// complement sum of the file with the checksum field (at checksumOffset)
// taken as zero, plus the file's length.
uint32_t PeChecksum(std::string_view image, size_t checksumOffset);

}  // namespace tovik::maker
