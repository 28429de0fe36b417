/*
 * Draws static texts, pictures and a link button on GTK widgets, through "draw" handlers that
 * paint white and then the content. Text takes one path: SetText converts it to UTF-8, keeps it in
 * a TextLayout and queues a drawing, and the handler then fetches the Pango layout, which is made
 * at the first drawing. Each control hands its own address to its signal handlers, so it must stay
 * at that address for as long as its widget can emit signals.
 */
#include "ui/gtk/controls.h"

#include <gdk/gdkx.h>

#include <utility>

#include "platform/local_text.h"

namespace tovik::gtkui {

namespace {

// cairo_paint fills the whole current clip, so the area that turns white is whatever the caller's
// clip leaves open.
void PaintWhite(cairo_t* cr) {
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_paint(cr);
}

}  // namespace

FontPtr MakeFont(const FontChoice& choice) {
  FontPtr font(pango_font_description_new());
  pango_font_description_set_family(font.get(), choice.families.c_str());
  // An absolute size is in Pango units, not points, so the screen's resolution does not scale it:
  // 12 pixels become 12 * 1024 = 12288.
  pango_font_description_set_absolute_size(font.get(), choice.pixelSize * PANGO_SCALE);
  pango_font_description_set_weight(font.get(), static_cast<PangoWeight>(choice.weight));
  return font;
}

// The caller owns the returned list and must unref it; the list itself takes over the attributes
// inserted here.
PangoAttrList* MakeTextAttributes(const PangoFontDescription* font) {
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_font_desc_new(font));
  // Han characters take their Japanese forms whatever the process's locale.
  pango_attr_list_insert(attributes, pango_attr_language_new(pango_language_from_string("ja")));
  return attributes;
}

void TextLayout::SetText(const std::string& localText) {
  utf8_ = platform::LocalToDisplayText(localText);
  // Before the first drawing there is no layout yet; Get then takes the text from utf8_.
  if (layout_) pango_layout_set_text(layout_.get(), utf8_.c_str(), -1);
}

// Both arguments count only while no layout exists; later calls return the kept one, so anything
// that can change between drawings is set by the caller.
PangoLayout* TextLayout::Get(PangoContext* context, void (*configure)(PangoLayout*)) {
  if (!layout_) {
    layout_.reset(pango_layout_new(context));
    pango_layout_set_text(layout_.get(), utf8_.c_str(), -1);
    PangoAttrList* attributes = MakeTextAttributes(font_.get());
    pango_layout_set_attributes(layout_.get(), attributes);
    // The layout holds its own reference to the list, so this one is dropped.
    pango_attr_list_unref(attributes);
    configure(layout_.get());
  }
  return layout_.get();
}

// The new widget carries a floating reference that is not taken here; a container that it is added
// to becomes its owner.
StaticText::StaticText(const FontChoice& font) : widget_(gtk_drawing_area_new()), text_(font) {
  g_signal_connect(widget_, "draw", G_CALLBACK(Draw), this);
}

void StaticText::SetText(const std::string& localText) {
  text_.SetText(localText);
  gtk_widget_queue_draw(widget_);
}

gboolean StaticText::Draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<StaticText*>(data);
  PaintWhite(cr);
  PangoLayout* layout =
      self->text_.Get(gtk_widget_get_pango_context(widget),
                      [](PangoLayout* made) { pango_layout_set_wrap(made, PANGO_WRAP_WORD_CHAR); });
  // Set at every drawing, because the allocation may have changed since the last one.
  pango_layout_set_width(layout, gtk_widget_get_allocated_width(widget) * PANGO_SCALE);
  GdkRGBA colour;
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
  gdk_cairo_set_source_rgba(cr, &colour);
  pango_cairo_show_layout(cr, layout);
  // TRUE ends the signal's emission, so GTK's own drawing does not follow.
  return TRUE;
}

Picture::Picture(PixbufPtr bitmap) : widget_(gtk_drawing_area_new()), bitmap_(std::move(bitmap)) {
  // Without a bitmap this asks for 0 x 0.
  gtk_widget_set_size_request(widget_, width(), height());
  g_signal_connect(widget_, "draw", G_CALLBACK(Draw), this);
}

int Picture::width() const { return bitmap_ ? gdk_pixbuf_get_width(bitmap_.get()) : 0; }
int Picture::height() const { return bitmap_ ? gdk_pixbuf_get_height(bitmap_.get()) : 0; }

gboolean Picture::Draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<Picture*>(data);
  PaintWhite(cr);
  if (self->bitmap_) {
    gdk_cairo_set_source_pixbuf(cr, self->bitmap_.get(), 0, 0);
    cairo_paint(cr);
  }
  return TRUE;
}

LinkButton::LinkButton(const FontChoice& font, std::function<void()> clicked)
    : widget_(gtk_button_new()), text_(font), clicked_(std::move(clicked)) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget_), "tovik-link");
  gtk_button_set_relief(GTK_BUTTON(widget_), GTK_RELIEF_NONE);
  // The handler answers every drawing request itself, so the theme's frame,
  // pressed look and focus rectangle are never drawn.
  g_signal_connect(widget_, "draw", G_CALLBACK(Draw), this);
  // The button's input window is created by GTK's default realize handler, so the cursor can be
  // set only after that has run.
  g_signal_connect_after(widget_, "realize", G_CALLBACK(Realized), this);
  g_signal_connect(widget_, "clicked", G_CALLBACK(Clicked), this);
}

void LinkButton::SetText(const std::string& localText) {
  text_.SetText(localText);
  gtk_widget_queue_draw(widget_);
}

gboolean LinkButton::Draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<LinkButton*>(data);
  // Nothing outside the button, whatever margins the theme gives it.
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                  gtk_widget_get_allocated_height(widget));
  // The clip must come before PaintWhite, which would otherwise fill beyond the button.
  cairo_clip(cr);
  PaintWhite(cr);
  PangoLayout* layout = self->text_.Get(
      gtk_widget_get_pango_context(widget),
      [](PangoLayout* made) { pango_layout_set_single_paragraph_mode(made, TRUE); });
  int textWidth = 0;
  int textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  // With a width of 100 and a text of 140 pixels, the text starts at (100 - 140) / 2 = -20, and
  // the clip takes 20 pixels off each side.
  int width = gtk_widget_get_allocated_width(widget);
  int height = gtk_widget_get_allocated_height(widget);
  // Centred both ways; text wider than the link is cut at both edges.
  cairo_move_to(cr, (width - textWidth) / 2, (height - textHeight) / 2);
  cairo_set_source_rgb(cr, 0.0, 0.0, 1.0);
  pango_cairo_show_layout(cr, layout);
  return TRUE;
}

void LinkButton::ShowHandCursor() {
  handWanted_ = true;
  // Before realization there is no input window; handWanted_ then leaves the work to Realized.
  if (gtk_widget_get_realized(widget_)) SetCursorOnInputWindow();
}

void LinkButton::Realized(GtkWidget*, gpointer data) {
  auto* self = static_cast<LinkButton*>(data);
  if (self->handWanted_) self->SetCursorOnInputWindow();
}

void LinkButton::SetCursorOnInputWindow() {
  GdkWindow* input = gtk_button_get_event_window(GTK_BUTTON(widget_));
  if (input == nullptr) return;
  GdkDisplay* display = gtk_widget_get_display(widget_);
  hand_.reset(gdk_cursor_new_for_display(display, GDK_HAND2));
  if (!hand_) return;
  // GDK shows every cursor through the top-level window while it follows the
  // pointer itself. On X the cursor goes on a window of the server's own
  // instead, which GDK leaves alone, so that the server switches it at the
  // button's edges without waiting for the program.
  if (GDK_IS_X11_DISPLAY(display) && gdk_window_ensure_native(input)) {
    XDefineCursor(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(input),
                  gdk_x11_cursor_get_xcursor(hand_.get()));
  } else {
    // Reached on displays other than X11, or when the input window could not be made native.
    gdk_window_set_cursor(input, hand_.get());
  }
}

void LinkButton::Clicked(GtkButton*, gpointer data) {
  auto* self = static_cast<LinkButton*>(data);
  // Calling an empty std::function throws, so a link without an action ignores the click.
  if (self->clicked_) self->clicked_();
}

}  // namespace tovik::gtkui
