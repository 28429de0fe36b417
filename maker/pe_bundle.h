// The installer's resources as a Windows program carries them: a resource
// bundle (platform/resource_bundle.h) put into a PE image as its string
// table, "BIN" resources, pictures and check value, and the version resource.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bundle/resource_bundle.h"
#include "maker/pe_image.h"

namespace tovik::maker {

// Puts the bundle's resources into image as the Windows installer reads them:
// BIN N as type "BIN" number N, strings as blocks of the string table (the
// setting downloadPageAddress as string 133), a bitmap without its file
// header, an icon as a group with its images (the images of a group it
// replaces removed), and "BIN" 155 the place of the check value, which
// StampCheckValue fills once the image is written. False,
// with a one-line error, for a resource that has no place there or a picture
// that is not of its kind.
//
// The "BIN" entries named in fileData take their data from their file range,
// which is read once here, for the check value's and the PE checksum's sums, and
// copied when the image is written (PeImage::Write into pieces).
bool PutBundle(const bundle::ResourceBundle& bundle, PeImage* image, std::string* error,
               const bundle::BundleFileData& fileData = {});

// Stamps the check value (platform/resource_check.h) into an image written
// by PutBundle and PeImage::Write: the CRC-32 of every byte but the value,
// the checksum field and the security directory's entry, the data that lies
// in files counted by the CRC-32 they were scanned for, and then the PE
// checksum made to match. False, with a one-line error, for an image that
// has no place for the value.
bool StampCheckValue(std::vector<PePiece>* image, std::string* error);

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

}  // namespace tovik::maker
