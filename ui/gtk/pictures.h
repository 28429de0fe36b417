// The dialogs' pictures from the program's resources: bitmaps (BMP files, or
// bare device-independent bitmaps as Windows keeps them) and icons (ICO files
// with one or more images).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources.h"

namespace tovik::gtkui {

struct UnrefObject {
  void operator()(void* object) const { g_object_unref(object); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, UnrefObject>;

// Bitmap number, at its own size; null when it is missing or cannot be read.
PixbufPtr LoadBitmapResource(const platform::ResourceSource& resources, uint16_t number);
// Every image of icon number that can be read, in the order of the icon file.
std::vector<PixbufPtr> LoadIconResource(const platform::ResourceSource& resources, uint16_t number);

// The picture in bytes, a BMP file or a bare bitmap; null when it is damaged.
PixbufPtr DecodeBitmap(const std::string& bytes);
// Each readable image of an ICO file, split into one-image icons so that
// every size is kept (a loader of the whole file keeps only the largest).
std::vector<PixbufPtr> DecodeIcon(const std::string& bytes);

}  // namespace tovik::gtkui
