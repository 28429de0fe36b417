#include "maker/pe_bundle.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "bundle/resource_check.h"
#include "maker/pe_bytes.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/little_endian.h"
#include "platform/resources.h"
#include "resources/resource_ids.h"

namespace tovik::maker {
namespace {

// The byte helpers of maker/pe_bytes.h.
using namespace pe;

// The key of blocks is language, then block number. Each block is written whole: 16 strings, each
// a 16-bit length and its UTF-16 units without a terminator, so a slot nobody filled still takes
// two zero bytes and keeps the later ones in position.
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
  // The count comes from the data itself, so the size test ends the loop at the last whole 14-byte
  // entry. The image number is the entry's last two bytes, at offset 12.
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
  // Dividing keeps the test free of overflow: a file of 22 bytes has room for (22 - 6) / 16 = 1
  // entry, so a count of 2 is refused.
  if (count == 0 || (ico.size() - 6) / 16 < count) return Fail(error, bad);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t size = Le32At(ico, 6 + 16 * i + 8), offset = Le32At(ico, 6 + 16 * i + 12);
    // The offset is tested before the subtraction, which would otherwise wrap around. All entries
    // are checked here, before the image is touched, so the substr calls below stay within the
    // file.
    if (size == 0 || offset > ico.size() || ico.size() - offset < size) return Fail(error, bad);
  }
  const PeId group = PeId::Number(kPeTypeGroupIcon), icon = PeId::Number(kPeTypeIcon);
  if (const PeResource* old = image->Find(group, PeId::Number(number), language)) {
    // The numbers are copied out first, since old points at a resource that the next line removes.
    std::vector<uint16_t> shown = GroupImages(old->data);
    // The group has to go before the search below, or it would count as another user of its own
    // images. The same group number in another language does count as another group.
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
  // A number counts as used whatever its language, so new images never share a number with an icon
  // left in the image.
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
    // An ICO entry has 16 bytes and ends in a 4-byte file offset; a group entry has 14 and ends in
    // a 2-byte RT_ICON number. The first 12 bytes are alike, so only the tail is swapped.
    directory += ico.substr(entry, 12);
    platform::PutLe16(&directory, static_cast<uint16_t>(next));
    used.insert(static_cast<uint16_t>(next));
  }
  image->Put({group, PeId::Number(number), language, directory, 0});
  return true;
}

// The place of the check value: "BIN" 155 in Japanese, of the value's size,
// which StampCheckValue fills once the image's layout is final.
void PutCheckPlace(PeImage* image) {
  image->Put({PeId::Name(platform::kTypeBinary), PeId::Number(bundle::kResourceCheckNumber),
              platform::kLanguageJapanese, std::string(bundle::kPeCheckValueSize, '\0'), 0});
}

// Reads size bytes at offset of an image in pieces, from its files where the
// data lies there; false past its end.
bool ReadPieces(const std::vector<PePiece>& image, uint64_t offset, char* out, size_t size) {
  uint64_t start = 0;
  for (const PePiece& piece : image) {
    const uint64_t end = start + piece.size();
    while (size > 0 && offset >= start && offset < end) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(size, end - offset));
      if (!piece.inFile()) {
        std::copy_n(piece.bytes.data() + (offset - start), n, out);
      } else {
        const platform::FileRange& range = piece.file.range;
        range.file->Seek(range.offset + (offset - start));
        if (range.file->Read(out, n) != n) return false;
      }
      out += n, offset += n, size -= n;
    }
    start = end;
  }
  return size == 0;
}

// Writes bytes at offset of an image's byte pieces; false where they would
// fall into data that lies in a file, or past the end.
bool WriteIntoPieces(std::vector<PePiece>* image, uint64_t offset, const std::string& bytes) {
  uint64_t start = 0;
  size_t done = 0;
  for (PePiece& piece : *image) {
    const uint64_t end = start + piece.size();
    for (; done < bytes.size() && offset + done >= start && offset + done < end; ++done) {
      if (piece.inFile()) return false;
      piece.bytes[offset + done - start] = bytes[done];
    }
    start = end;
  }
  return done == bytes.size();
}

}  // namespace

bool PutBundle(const bundle::ResourceBundle& bundle, PeImage* image, std::string* error,
               const bundle::BundleFileData& fileData) {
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
  for (const auto& [entry, range] : fileData) {
    if (!EqualsIgnoringAsciiCase(entry->type, platform::kTypeBinary) || !entry->name.empty()) {
      return Fail(error, "the resource " + entry->type + " " + std::to_string(entry->number) +
                             " cannot be carried from a file in a Windows program");
    }
  }
  for (const bundle::BundleEntry& e : bundle.entries()) {
    const std::string what = e.type + " " + (e.name.empty() ? std::to_string(e.number) : e.name);
    if (EqualsIgnoringAsciiCase(e.type, platform::kTypeSetting) &&
        e.name == "downloadPageAddress") {
      if (!addString(TOVIK_STRING_DOWNLOAD_PAGE, platform::kLanguageJapanese, e.data)) {
        return false;
      }
      continue;
    }
    bool placed = e.name.empty();
    if (!placed) {
    } else if (EqualsIgnoringAsciiCase(e.type, platform::kTypeBinary)) {
      PeResource resource{PeId::Name("BIN"), PeId::Number(e.number), e.language, e.data, 0};
      for (const auto& [entry, range] : fileData) {
        if (entry == &e && !ScanFileData(range, &resource.file)) {
          return Fail(error,
                      platform::NativePath(range.file->path()) + ": changed while it was read");
        }
      }
      image->Put(std::move(resource));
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
  PutCheckPlace(image);
  return true;
}

bool StampCheckValue(std::vector<PePiece>* image, std::string* error) {
  const bundle::ReadAt read = [image](uint64_t offset, char* out, size_t size) {
    return ReadPieces(*image, offset, out, size);
  };
  bundle::PeCheckLayout layout;
  if (!bundle::FindPeCheckLayout(read, &layout) || layout.value.size != bundle::kPeCheckValueSize ||
      layout.certificates.size != 0) {
    return Fail(error, "the program has no place for its check value");
  }
  bundle::CheckCrc sum(layout.Holes());
  for (const PePiece& piece : *image) {
    // The fields left out lie in the headers and the resource tree, never in
    // data that lies in a file.
    if (piece.inFile()) {
      sum.AddCounted(piece.file.crc, piece.size());
    } else {
      sum.Add(piece.bytes.data(), piece.bytes.size());
    }
  }
  std::string checksum;
  if (!WriteIntoPieces(image, layout.value.offset,
                       bundle::MakePeCheckValue(sum.length(), sum.crc()))) {
    return Fail(error, "the program has no place for its check value");
  }
  platform::PutLe32(&checksum, PeChecksum(*image, layout.checksum.offset));
  if (!WriteIntoPieces(image, layout.checksum.offset, checksum)) {
    return Fail(error, "the program has no place for its check value");
  }
  return true;
}

namespace {

// One node of a version resource: its length, its value's length (in
// characters for a text, in bytes otherwise), whether its value is text, its
// key, then its value and its children, each on a 4-byte boundary. Empty
// when it is longer than a node can say.
std::string VersionNode(std::u16string_view key, const std::string& value, uint16_t valueLength,
                        bool text, const std::vector<std::string>& children) {
  // The six header bytes are reserved now and filled in at the end, when the length is known. Key
  // "Translation" with a 4-byte value: 6 + 22 + 2 = 30, padded to 32, plus 4 gives a length of 36.
  std::string node(6, '\0');
  for (char16_t c : key) platform::PutLe16(&node, c);
  platform::PutLe16(&node, 0);
  node.resize(AlignUp(node.size(), 4), '\0');
  node += value;
  for (const std::string& child : children) {
    // An overlong child makes its parent empty as well, so the failure travels up to the root,
    // where PutVersionInfo sees it.
    if (child.empty()) return {};
    // Padding goes before a child and is not part of the previous child's own length. Starting on
    // a multiple of 4 also keeps the child's inner alignment right.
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
  // The key spells language and code page in hexadecimal, 03A4 being 932. The Translation value
  // below names the same pair, so the two must change together.
  std::string table = VersionNode(u"041103A4", "", 0, true, strings);
  std::string stringInfo = VersionNode(u"StringFileInfo", "", 0, true, {table});

  std::string translation;
  platform::PutLe16(&translation, platform::kLanguageJapanese);
  platform::PutLe16(&translation, kCodePageJapanese);
  std::string var = VersionNode(u"Translation", translation, 4, false, {});
  std::string varInfo = VersionNode(u"VarFileInfo", "", 0, true, {var});

  std::string fixed;
  const uint32_t high = uint32_t{v[0]} << 16 | v[1], low = uint32_t{v[2]} << 16 | v[3];
  // The order is that of VS_FIXEDFILEINFO, 13 fields or 52 bytes. The high and low pair appears
  // twice, for the file version and then the product version.
  for (uint32_t field : {kFixedFileInfoSignature, kFixedFileInfoVersion, high, low, high, low,
                         kFileFlagsMask, 0u, kFileOsWindows32, kFileTypeApplication, 0u, 0u, 0u}) {
    platform::PutLe32(&fixed, field);
  }
  return VersionNode(u"VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false,
                     {stringInfo, varInfo});
}

bool PutVersionInfo(const PeVersionInfo& info, PeImage* image, std::string* error) {
  // Built before anything is removed, so that texts that are too long leave the image as it was.
  std::string data = VersionInfoData(info);
  if (data.empty()) return Fail(error, "the texts of the version resource are too long");
  const PeId version = PeId::Number(kPeTypeVersion);
  // Copies are gathered first because Remove changes the list being walked. Version resources of
  // every name and language go, leaving the new one alone.
  std::vector<PeResource> old;
  for (const PeResource& r : image->resources()) {
    if (r.type == version) old.push_back(r);
  }
  for (const PeResource& r : old) image->Remove(r.type, r.name, r.language);
  image->Put({version, PeId::Number(1), platform::kLanguageJapanese, std::move(data), 0});
  return true;
}

}  // namespace tovik::maker
