#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "ui/gtk/dialog_layout.h"

namespace tovik::gtkui {
namespace {

// The dialogs' fonts measured ahead, on a thread and with a font map of its
// own, give the very figures that the GTK thread measures itself.
TEST(FontsTest, BaseUnitsMeasuredAheadAreTheSameNumbers) {
  std::vector<FontChoice> fonts = {InstallDialogFont(), HostMissingDialogFont(), HeadingFont(),
                                   FooterFont()};
  std::vector<BaseUnits> direct;
  for (const FontChoice& font : fonts) direct.push_back(MeasureBaseUnits(font));
  MeasureBaseUnitsAhead(fonts);
  for (size_t i = 0; i < fonts.size(); ++i) {
    BaseUnits ahead = MeasureBaseUnits(fonts[i]);
    EXPECT_EQ(ahead.x, direct[i].x) << fonts[i].families;
    EXPECT_EQ(ahead.y, direct[i].y) << fonts[i].families;
  }
  // A font that was not measured ahead is measured when asked for.
  FontChoice other{"IPAGothic", 20, 400};
  BaseUnits larger = MeasureBaseUnits(other);
  EXPECT_GT(larger.y, direct[0].y);
}

}  // namespace
}  // namespace tovik::gtkui
