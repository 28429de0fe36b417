// The controls of the GTK dialogs, each drawn by itself at exactly the size
// that the layout gives it: static texts, pictures, the link button.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/gtk/dialog_layout.h"
#include "ui/gtk/pictures.h"

namespace tovik::gtkui {

struct FreeFont {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
using FontPtr = std::unique_ptr<PangoFontDescription, FreeFont>;

FontPtr MakeFont(const FontChoice& choice);
// Attributes that give a label font and mark its text as Japanese.
PangoAttrList* MakeTextAttributes(const PangoFontDescription* font);

// A control's text, laid out in font once and kept: only a new text or a new
// width lays it out again. The layout lives in the widget's own Pango
// context, whose changes (the theme's font settings) it follows by itself.
class TextLayout {
 public:
  explicit TextLayout(const FontChoice& font) : font_(MakeFont(font)) {}
  void SetText(const std::string& localText);
  const std::string& utf8Text() const { return utf8_; }
  // The layout, made in context the first time, when configure runs on it.
  PangoLayout* Get(PangoContext* context, void (*configure)(PangoLayout*));

 private:
  FontPtr font_;
  std::string utf8_;
  std::unique_ptr<PangoLayout, UnrefObject> layout_;
};

// A static text: left-aligned, wrapped at its width (also at a line feed),
// cut at its edges, in the theme's text colour on white. The object must
// outlive its widget.
class StaticText {
 public:
  explicit StaticText(const FontChoice& font);
  GtkWidget* widget() const { return widget_; }
  // Shows text (local code page) from the next drawing on.
  void SetText(const std::string& localText);
  const std::string& utf8Text() const { return text_.utf8Text(); }

 private:
  static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer self);

  GtkWidget* widget_;
  TextLayout text_;
};

// A picture: the bitmap at its own size, its top-left corner at the
// control's position. Without a bitmap the control is empty and takes no room.
class Picture {
 public:
  explicit Picture(PixbufPtr bitmap);
  GtkWidget* widget() const { return widget_; }
  int width() const;
  int height() const;

 private:
  static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer self);

  GtkWidget* widget_;
  PixbufPtr bitmap_;
};

// The link: a flat push button that shows its text in blue on white, centred
// on one line, the same in every state and without a focus rectangle. The
// hand cursor belongs to the button's own input window, so the X server shows
// it exactly while the pointer is inside it (left and top edges in, right and
// bottom edges out) and shows the cursor beneath it again as soon as the
// pointer leaves, however fast. A click or the space bar calls clicked.
class LinkButton {
 public:
  LinkButton(const FontChoice& font, std::function<void()> clicked);
  GtkWidget* widget() const { return widget_; }
  void SetText(const std::string& localText);
  // Gives the button its hand cursor, now if it is realized, else when it is.
  void ShowHandCursor();

 private:
  static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void Realized(GtkWidget* widget, gpointer self);
  static void Clicked(GtkButton* button, gpointer self);
  void SetCursorOnInputWindow();

  GtkWidget* widget_;
  TextLayout text_;
  std::function<void()> clicked_;
  bool handWanted_ = false;
  // Kept as long as the button, since the X server's window refers to it.
  std::unique_ptr<GdkCursor, UnrefObject> hand_;
};

}  // namespace tovik::gtkui
