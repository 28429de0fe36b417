/*
 * Reads the bitmap and icon files from the pictures folder, decodes them with DecodeBitmap and
 * DecodeIcon, and compares sizes and single pixels with what the artwork is known to hold. Damaged
 * input is made by cutting or patching copies of the same bytes, so those tests depend on the
 * files' header layout. The last test needs no picture: it runs a table of dialog rectangles
 * through MapDialogRect.
 */
#include "ui/gtk/pictures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ui/gtk/dialog_layout.h"

namespace tovik::gtkui {
namespace {

// A file that cannot be opened gives an empty string, which then shows up as a failed decode in
// the caller.
std::string Picture(const std::string& name) {
  std::ifstream in(std::string(TOVIK_PICTURES_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Rgba {
  int r, g, b, a;
};

// Rows may be padded, so y steps by the rowstride and not by width times channels. A picture
// without alpha counts as opaque, 255. Nothing checks x and y against the size.
Rgba PixelAt(const GdkPixbuf* picture, int x, int y) {
  const guchar* p = gdk_pixbuf_read_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                    x * gdk_pixbuf_get_n_channels(picture);
  return {p[0], p[1], p[2], gdk_pixbuf_get_has_alpha(picture) ? p[3] : 255};
}

TEST(PicturesTest, BitmapsAreReadAtTheirOwnSize) {
  PixbufPtr wordMark = DecodeBitmap(Picture("bitmap140.bmp"));
  ASSERT_TRUE(wordMark);
  EXPECT_EQ(gdk_pixbuf_get_width(wordMark.get()), 83);
  EXPECT_EQ(gdk_pixbuf_get_height(wordMark.get()), 21);
  Rgba corner = PixelAt(wordMark.get(), 0, 0);
  // A channel is at most 255, so the sum reaches 765 only when all three are full; likewise a sum
  // of 0 means pure black.
  EXPECT_EQ(corner.r + corner.g + corner.b, 3 * 255) << "white around the word mark";
  bool anyBlack = false;
  for (int x = 0; x < 83; ++x) {
    Rgba p = PixelAt(wordMark.get(), x, 10);
    anyBlack = anyBlack || p.r + p.g + p.b == 0;
  }
  EXPECT_TRUE(anyBlack) << "the letters are black";

  for (const char* name : {"bitmap148.bmp", "bitmap149.bmp"}) {
    PixbufPtr gear = DecodeBitmap(Picture(name));
    ASSERT_TRUE(gear) << name;
    EXPECT_EQ(gdk_pixbuf_get_width(gear.get()), 50);
    EXPECT_EQ(gdk_pixbuf_get_height(gear.get()), 50);
    Rgba corner = PixelAt(gear.get(), 0, 0);
    EXPECT_EQ(corner.r + corner.g + corner.b, 3 * 255) << "rounded corner on white";
    Rgba hole = PixelAt(gear.get(), 25, 25);
    EXPECT_EQ(hole.r, 0) << "teal in the gear's hole";
    EXPECT_EQ(hole.g, 128);
    EXPECT_EQ(hole.b, 128);
  }
}

TEST(PicturesTest, BareBitmapGetsItsFileHeader) {
  // Windows keeps bitmap resources without the file header.
  std::string file = Picture("bitmap148.bmp");
  PixbufPtr whole = DecodeBitmap(file);
  // The file header takes 14 bytes, so what is left starts at the info header, as in a resource.
  PixbufPtr bare = DecodeBitmap(file.substr(14));
  ASSERT_TRUE(whole);
  ASSERT_TRUE(bare);
  for (int y : {0, 12, 25, 49}) {
    for (int x : {0, 12, 25, 49}) {
      Rgba a = PixelAt(whole.get(), x, y);
      Rgba b = PixelAt(bare.get(), x, y);
      EXPECT_EQ(a.r, b.r);
      EXPECT_EQ(a.g, b.g);
      EXPECT_EQ(a.b, b.b);
    }
  }
}

TEST(PicturesTest, IconKeepsEverySize) {
  std::vector<PixbufPtr> images = DecodeIcon(Picture("icon153.ico"));
  ASSERT_EQ(images.size(), 3u);
  // The images must come in rising order: 16, 32, then 48 pixels.
  int size = 16;
  for (const PixbufPtr& image : images) {
    EXPECT_EQ(gdk_pixbuf_get_width(image.get()), size);
    EXPECT_EQ(gdk_pixbuf_get_height(image.get()), size);
    EXPECT_LT(PixelAt(image.get(), 0, 0).a, 64) << "transparent corner at " << size;
    EXPECT_EQ(PixelAt(image.get(), size / 2, 1).a, 255) << "opaque square at " << size;
    size += 16;
  }
}

TEST(PicturesTest, DamagedPicturesGiveNothing) {
  std::string bitmap = Picture("bitmap140.bmp");
  std::string icon = Picture("icon153.ico");
  // 6 bytes of directory header and 16 of the first entry: the patches below index up to byte 21.
  ASSERT_GT(icon.size(), 22u);

  EXPECT_FALSE(DecodeBitmap(""));
  EXPECT_FALSE(DecodeBitmap("BM"));
  EXPECT_FALSE(DecodeBitmap(bitmap.substr(0, 60)));
  EXPECT_FALSE(DecodeBitmap(std::string(40, '\xFF')));
  // A header that claims a huge picture is refused before anything is made.
  std::string huge = bitmap;
  // The width is a little-endian number starting at byte 18, so 00 00 01 in its low bytes makes
  // 65536.
  huge[18] = huge[19] = '\x00';
  huge[20] = '\x01';  // 65536 pixels wide
  EXPECT_FALSE(DecodeBitmap(huge));
  std::string hugeIcon = icon;
  // The first entry starts at byte 6 and keeps its data offset 12 bytes in, at 18. The casts stop
  // a byte above 0x7F from being sign-extended. Within the image the width starts at byte 4, so a
  // 1 in byte 6 adds 65536.
  size_t firstImage = static_cast<unsigned char>(icon[18]) | static_cast<unsigned char>(icon[19])
                                                                 << 8;
  hugeIcon[firstImage + 6] = '\x01';  // 65536 pixels wide
  EXPECT_EQ(DecodeIcon(hugeIcon).size(), 2u);

  EXPECT_TRUE(DecodeIcon("").empty());
  EXPECT_TRUE(DecodeIcon(icon.substr(0, 6 + 16 * 3 - 1)).empty()) << "directory cut short";
  std::string lying = icon;
  lying[4] = lying[5] = '\xFF';  // more images than the file could list
  EXPECT_TRUE(DecodeIcon(lying).empty());
  // The first image's data pointed past the end: that image is left out.
  std::string pastEnd = icon;
  pastEnd[6 + 12] = pastEnd[6 + 13] = pastEnd[6 + 14] = pastEnd[6 + 15] = '\x7F';
  EXPECT_EQ(DecodeIcon(pastEnd).size(), 2u);
  EXPECT_TRUE(DecodeIcon(icon.substr(0, icon.size() / 2)).size() < 3u);
}

TEST(DialogLayoutTest, EdgesAreConvertedOnTheirOwnAndRounded) {
  struct Case {
    BaseUnits units;
    int x, y, width, height;
    PixelRect expected;
  };
  // A unit is a quarter of the base width across and an eighth of the base height down. In the
  // first case the left edge is 41 * 7 / 4 = 71.75, so 72, and the right edge 154 * 7 / 4 = 269.5,
  // so 270, which leaves a width of 198. In the second case the edges 1.5 and 3 become 2 and 3, a
  // width of 1, where rounding the width by itself would give 2.
  const Case cases[] = {
      // The link of the host-missing dialog with 7 x 12 base units.
      {{7, 12}, 41, 46, 113, 14, {72, 69, 198, 21}},
      // Halves round away from zero: 1 unit of 6 is 1.5 pixels.
      {{6, 13}, 1, 1, 1, 1, {2, 2, 1, 1}},
      {{6, 13}, 0, 0, 167, 100, {0, 0, 251, 163}},
      {{8, 16}, 4, 8, 4, 8, {8, 16, 8, 16}},
  };
  for (const Case& c : cases) {
    PixelRect r = MapDialogRect(c.units, c.x, c.y, c.width, c.height);
    EXPECT_EQ(r.x, c.expected.x) << c.x << "," << c.y;
    EXPECT_EQ(r.y, c.expected.y) << c.x << "," << c.y;
    EXPECT_EQ(r.width, c.expected.width) << c.x << "," << c.y;
    EXPECT_EQ(r.height, c.expected.height) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace tovik::gtkui
