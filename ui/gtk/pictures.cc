#include "ui/gtk/pictures.h"

#include "platform/little_endian.h"
#include "platform/resources.h"

namespace tovik::gtkui {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kIconHeaderSize = 6;
constexpr size_t kIconEntrySize = 16;
// The dialogs' pictures are small; anything beyond this is taken as damage.
constexpr int32_t kMaxPictureSide = 4096;
constexpr size_t kMaxIconSide = 256;

using platform::PutLe;

// The value of the size bytes at offset of bytes, which the caller has
// checked to hold them.
uint32_t GetLe(const std::string& bytes, size_t offset, size_t size) {
  return static_cast<uint32_t>(platform::GetLe(bytes.data() + offset, size));
}

PixbufPtr Decode(const char* type, const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
  if (loader == nullptr) return nullptr;
  bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                         bytes.size(), nullptr);
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  PixbufPtr picture;
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  if (written && closed && decoded != nullptr) {
    picture.reset(static_cast<GdkPixbuf*>(g_object_ref(decoded)));
  }
  g_object_unref(loader);
  return picture;
}

// A bare bitmap (the header of its information first) with the file header
// in front that says where its pixels begin.
std::string WithFileHeader(const std::string& dib) {
  if (dib.size() < 40) return {};
  uint32_t infoSize = GetLe(dib, 0, 4);
  uint32_t bitCount = GetLe(dib, 14, 2);
  uint32_t compression = GetLe(dib, 16, 4);
  uint32_t colours = GetLe(dib, 32, 4);
  if (infoSize < 40 || infoSize > dib.size() || colours > 256) return {};
  uint64_t palette = 0;
  if (bitCount <= 8) palette = 4ull * (colours != 0 ? colours : 1u << bitCount);
  if (compression == 3 && infoSize == 40) palette += 12;  // the three colour masks
  uint64_t offset = kFileHeaderSize + infoSize + palette;
  std::string file = "BM";
  PutLe(&file, static_cast<uint32_t>(kFileHeaderSize + dib.size()), 4);
  PutLe(&file, 0, 4);
  PutLe(&file, static_cast<uint32_t>(offset), 4);
  return file + dib;
}

}  // namespace

// True when the file's header describes a picture of a sensible size whose
// pixels the file holds in full; the loader would otherwise make up the
// missing rows, or make room for a picture of any size the header claims.
bool WholeBitmapFile(const std::string& file) {
  if (file.size() < kFileHeaderSize + 40) return false;
  uint64_t offset = GetLe(file, 10, 4);
  int32_t width = static_cast<int32_t>(GetLe(file, 18, 4));
  int32_t height = static_cast<int32_t>(GetLe(file, 22, 4));
  uint32_t bitCount = GetLe(file, 28, 2);
  uint32_t compression = GetLe(file, 30, 4);
  if (width <= 0 || width > kMaxPictureSide || height == 0 || height < -kMaxPictureSide ||
      height > kMaxPictureSide || bitCount == 0 || bitCount > 32) {
    return false;
  }
  if (compression != 0 && compression != 3) return true;  // run-length: the loader checks
  uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
  uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height))
                             : static_cast<uint64_t>(height);
  return offset <= file.size() && stride * rows <= file.size() - offset;
}

PixbufPtr DecodeBitmap(const std::string& bytes) {
  std::string file = bytes.compare(0, 2, "BM") == 0 ? bytes : WithFileHeader(bytes);
  if (!WholeBitmapFile(file)) return nullptr;
  return Decode("bmp", file);
}

std::vector<PixbufPtr> DecodeIcon(const std::string& bytes) {
  std::vector<PixbufPtr> images;
  if (bytes.size() < kIconHeaderSize || GetLe(bytes, 0, 2) != 0 || GetLe(bytes, 2, 2) != 1) {
    return images;
  }
  size_t count = GetLe(bytes, 4, 2);
  if (count > (bytes.size() - kIconHeaderSize) / kIconEntrySize) return images;
  for (size_t i = 0; i < count; ++i) {
    size_t entry = kIconHeaderSize + i * kIconEntrySize;
    uint64_t size = GetLe(bytes, entry + 8, 4);
    uint64_t offset = GetLe(bytes, entry + 12, 4);
    if (size < 40 || offset > bytes.size() || size > bytes.size() - offset) continue;
    // A bitmap image is twice as high as the icon (its mask below it); a
    // PNG image is left to its loader.
    if (bytes.compare(offset, 4, "\x89PNG") != 0) {
      uint32_t width = GetLe(bytes, offset + 4, 4);
      uint32_t height = GetLe(bytes, offset + 8, 4);
      if (width == 0 || width > kMaxIconSide || height == 0 || height > 2 * kMaxIconSide) {
        continue;
      }
    }
    std::string single;
    PutLe(&single, 0, 2);
    PutLe(&single, 1, 2);
    PutLe(&single, 1, 2);
    single.append(bytes, entry, 12);
    PutLe(&single, kIconHeaderSize + kIconEntrySize, 4);
    single.append(bytes, offset, size);
    if (PixbufPtr image = Decode("ico", single)) images.push_back(std::move(image));
  }
  return images;
}

PixbufPtr LoadBitmapResource(const platform::ResourceSource& resources, uint16_t number) {
  std::string bytes;
  if (!resources.FindResource(platform::kTypeBitmap, number, platform::kLanguageNeutral, &bytes)) {
    return nullptr;
  }
  return DecodeBitmap(bytes);
}

std::vector<PixbufPtr> LoadIconResource(const platform::ResourceSource& resources,
                                        uint16_t number) {
  std::string bytes;
  if (!resources.FindResource(platform::kTypeIcon, number, platform::kLanguageNeutral, &bytes))
    return {};
  return DecodeIcon(bytes);
}

}  // namespace tovik::gtkui
