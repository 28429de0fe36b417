// Dialog units and fonts of the GTK view. Positions and sizes are given in
// dialog units and turned into pixels with base units measured once from the
// dialog's font, so that the layout follows the font and not the theme.
#pragma once

#include <string>
#include <vector>

namespace tovik::gtkui {

// A font as the dialogs ask for it: a list of families tried in order
// (UTF-8, comma-separated), the height of its em in pixels and its weight.
struct FontChoice {
  std::string families;
  int pixelSize = 12;
  int weight = 400;
};

// The dialog font of the installer dialog, of the host-missing dialog, and
// the fixed-pitch heading and footer fonts.
FontChoice InstallDialogFont();
FontChoice HostMissingDialogFont();
FontChoice HeadingFont();
FontChoice FooterFont();

// Horizontal base unit: the average width of the 52 Latin letters; vertical:
// the font's cell height (ascent and descent), both in pixels.
struct BaseUnits {
  int x = 0;
  int y = 0;
};

// Measures font the way Windows reckons dialog base units; a fixed 6 x 13
// when the font cannot be measured at all.
BaseUnits MeasureBaseUnits(const FontChoice& font);

// Starts measuring fonts, in the order given, on a thread of its own with a
// font map of its own, so that the measuring (which loads the font
// configuration and the fonts) overlaps the opening of the display.
// MeasureBaseUnits then waits for its font there and takes the same figures;
// the thread starts no further font after that (a process shows one dialog),
// and a font it did not measure is measured when asked for. Only the first
// call counts; both are for the GTK thread alone.
void MeasureBaseUnitsAhead(std::vector<FontChoice> fonts);

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A rectangle in dialog units as pixels: each edge is converted on its own
// and rounded, so that neighbouring controls meet exactly.
PixelRect MapDialogRect(const BaseUnits& units, int x, int y, int width, int height);

}  // namespace tovik::gtkui
