#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "ui/gtk/controls.h"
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
  // The last font first: the thread measures them in order, so all four are
  // then measured there.
  for (size_t i = fonts.size(); i-- > 0;) {
    BaseUnits ahead = MeasureBaseUnits(fonts[i]);
    EXPECT_EQ(ahead.x, direct[i].x) << fonts[i].families;
    EXPECT_EQ(ahead.y, direct[i].y) << fonts[i].families;
  }
  // A font that was not measured ahead is measured when asked for.
  FontChoice other{"IPAGothic", 20, 400};
  BaseUnits larger = MeasureBaseUnits(other);
  EXPECT_GT(larger.y, direct[0].y);
}

int configured = 0;

// The layout is kept from one drawing to the next, and a text set after it
// was made is the one it shows.
TEST(FontsTest, KeptLayoutShowsTheTextSetAfterItWasMade) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  TextLayout text(InstallDialogFont());
  text.SetText("first");
  auto configure = [](PangoLayout* made) {
    ++configured;
    pango_layout_set_wrap(made, PANGO_WRAP_WORD_CHAR);
  };
  PangoLayout* layout = text.Get(context, configure);
  EXPECT_STREQ(pango_layout_get_text(layout), "first");
  int firstWidth = 0;
  pango_layout_get_pixel_size(layout, &firstWidth, nullptr);

  text.SetText("second, longer");
  EXPECT_EQ(text.Get(context, configure), layout);
  EXPECT_STREQ(pango_layout_get_text(layout), "second, longer");
  int secondWidth = 0;
  pango_layout_get_pixel_size(layout, &secondWidth, nullptr);
  EXPECT_GT(secondWidth, firstWidth);
  EXPECT_EQ(configured, 1);
  EXPECT_EQ(pango_layout_get_wrap(layout), PANGO_WRAP_WORD_CHAR);
  g_object_unref(context);
}

}  // namespace
}  // namespace tovik::gtkui
