/*
 * Shows a message in a window built for that one call, turns the GTK main loop until an answer is
 * recorded, and returns it. Clicks, keys and close requests end up in one function that keeps the
 * first answer, and the set of buttons decides which keys and close requests count. The shared
 * state lives on the stack of RunMessageBox and the handlers hold its address, so the window must
 * be destroyed before that function returns.
 */
#include "ui/gtk/message_box.h"

#include <gdk/gdkkeysyms.h>

#include <cmath>
#include <vector>

#include "platform/local_text.h"
#include "ui/gtk/controls.h"

namespace tovik::gtkui {

namespace {

// はい(Y), いいえ(N) and OK, the button texts of a Japanese system's boxes.
constexpr char kYesLabel[] = "\x82\xCD\x82\xA2(_Y)";
// Escaped bytes in the local encoding, as in the label above; addButton converts them for display.
// The underscore marks the letter that works as the Alt mnemonic.
constexpr char kNoLabel[] = "\x82\xA2\x82\xA2\x82\xA6(_N)";
constexpr char kOkLabel[] = "OK";

constexpr int kIconSize = 32;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
// The title bar's icon and close box beside the caption.
constexpr int kCaptionAllowance = 96;

// The result counts once given is set: its initial Ok is a placeholder, and the loop in
// RunMessageBox waits for the flag.
struct Answer {
  MessageBoxResult result = MessageBoxResult::Ok;
  bool given = false;
};

// Ties a button to the answer it stands for. The first slot is the default button, so the order of
// adding matters.
struct ButtonSlot {
  GtkWidget* button;
  MessageBoxResult result;
};

// Filled by position in RunMessageBox, so the order of the members must stay in step with the
// initialiser there.
struct BoxState {
  MessageBoxButtons buttons;
  MessageBoxIcon icon;
  std::vector<ButtonSlot> slots;
  Answer answer;
};

// One turn of the main loop may bring a further click or key after the answer; the first one
// stands.
void Give(BoxState* state, MessageBoxResult result) {
  if (state->answer.given) return;
  state->answer = {result, true};
}

// Centres the ink of the text, not its line box, so that a single mark looks centred in its shape.
// With centreX 16 and ink starting at 2 and 6 wide, the text is moved to 16 - 2 - 3 = 11, and its
// ink covers 13 to 19, the middle being 16.
void ShowCentredText(cairo_t* cr, const char* text, double size, double centreX, double centreY) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Bold");
  // An absolute size is in drawing units, so the mark keeps its proportion to the icon whatever
  // the screen's font resolution.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text, -1);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  cairo_move_to(cr, centreX - ink.x - ink.width / 2.0, centreY - ink.y - ink.height / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// The three icons, drawn rather than taken from a theme: a blue disc with a
// question mark or an i, and a yellow triangle with an exclamation mark.
gboolean DrawIcon(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* state = static_cast<BoxState*>(data);
  const double c = kIconSize / 2.0;
  if (state->icon == MessageBoxIcon::Warning) {
    // With kIconSize 32, c is 16: the tip is at (16, 2) and the base runs from (31, 29) to (1,
    // 29), which leaves room inside the area for the outline.
    cairo_move_to(cr, c, 2.0);
    cairo_line_to(cr, kIconSize - 1.0, kIconSize - 3.0);
    cairo_line_to(cr, 1.0, kIconSize - 3.0);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 2.0);
    cairo_set_source_rgb(cr, 0.98, 0.78, 0.05);
    // Keeps the path, so the stroke below can outline the same triangle.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.75, 0.55, 0.0);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    // Four units below the middle, where the triangle is wide enough for the mark.
    ShowCentredText(cr, "!", 18.0, c, c + 4.0);
    return TRUE;
  }
  // A radius of 15 in a 32 pixel square leaves the outline from being cut at the edges.
  cairo_arc(cr, c, c, c - 1.0, 0.0, 2.0 * M_PI);
  cairo_set_source_rgb(cr, 0.12, 0.42, 0.82);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgb(cr, 0.05, 0.28, 0.62);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  // Any icon other than Warning and Question gets the i.
  ShowCentredText(cr, state->icon == MessageBoxIcon::Question ? "?" : "i", 20.0, c, c);
  return TRUE;
}

void ButtonClicked(GtkButton* button, gpointer data) {
  auto* state = static_cast<BoxState*>(data);
  for (const ButtonSlot& slot : state->slots) {
    if (slot.button == GTK_WIDGET(button)) Give(state, slot.result);
  }
}

gboolean KeyPressed(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto* state = static_cast<BoxState*>(data);
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
      // The focused button answers; the default one has the focus at first.
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
      for (const ButtonSlot& slot : state->slots) {
        if (slot.button == focus) Give(state, slot.result);
      }
      // If no button has the focus, the default one answers, so Enter ends the box in either case.
      if (!state->answer.given) Give(state, state->slots.front().result);
      return TRUE;
    }
    case GDK_KEY_Escape:
      // In a Yes/No box Esc gives no answer, yet the key is still consumed.
      if (state->buttons == MessageBoxButtons::Ok) Give(state, MessageBoxResult::Ok);
      return TRUE;
    case GDK_KEY_y:
    case GDK_KEY_Y:
      if (state->buttons == MessageBoxButtons::YesNo) Give(state, MessageBoxResult::Yes);
      // In an OK box no answer has been given here, so FALSE lets the letter go on to GTK.
      return state->answer.given;
    case GDK_KEY_n:
    case GDK_KEY_N:
      if (state->buttons == MessageBoxButtons::YesNo) Give(state, MessageBoxResult::No);
      return state->answer.given;
    default:
      return FALSE;
  }
}

gboolean DeleteRequested(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<BoxState*>(data);
  // A Yes/No box has no close box of its own; a window manager's close is ignored.
  if (state->buttons == MessageBoxButtons::Ok) Give(state, MessageBoxResult::Ok);
  return TRUE;
}

void Realized(GtkWidget* window, gpointer data) {
  auto* state = static_cast<BoxState*>(data);
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  int functions = GDK_FUNC_MOVE;
  // Offers closing just where DeleteRequested would accept it.
  if (state->buttons == MessageBoxButtons::Ok) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdkWindow, static_cast<GdkWMFunction>(functions));
  gdk_window_set_decorations(
      gdkWindow, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
}

gboolean Mapped(GtkWidget* window, GdkEvent*, gpointer) {
  // Without a window manager nobody else gives the new box the keyboard.
  gtk_window_present(GTK_WINDOW(window));
  return FALSE;
}

}  // namespace

// The loop here runs nested in the dialog's own when a command of the dialog opens the box. Events
// for the owner are still dispatched meanwhile, while the modal setting keeps the user's input on
// the box.
MessageBoxResult RunMessageBox(const MessageBoxRequest& request, GtkWindow* owner,
                               const FontChoice& fontChoice) {
  BoxState state{request.buttons, request.icon, {}, {}};
  FontPtr font = MakeFont(fontChoice);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_style_context_add_class(gtk_widget_get_style_context(window), "tovik-message");
  gtk_window_set_title(GTK_WINDOW(window), platform::LocalToDisplayText(request.caption).c_str());
  gtk_window_set_role(GTK_WINDOW(window), "message-box");
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_deletable(GTK_WINDOW(window), request.buttons == MessageBoxButtons::Ok);
  // With an owner the box stays above it and needs no taskbar entry. Without one it keeps its
  // entry, so that it can be found again.
  if (owner != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(window), owner);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  } else {
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  }

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  // Wide enough for the caption as well, which a title bar would cut.
  PangoLayout* caption = gtk_widget_create_pango_layout(window, nullptr);
  pango_layout_set_font_description(caption, font.get());
  pango_layout_set_text(caption, platform::LocalToDisplayText(request.caption).c_str(), -1);
  int captionWidth = 0;
  pango_layout_get_pixel_size(caption, &captionWidth, nullptr);
  g_object_unref(caption);
  // A minimum width: a caption 200 pixels wide asks for 296, and longer text can widen the box
  // further. The -1 leaves the height to the contents.
  gtk_widget_set_size_request(column, captionWidth + kCaptionAllowance, -1);

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_set_margin_start(content, 20);
  gtk_widget_set_margin_end(content, 24);
  gtk_widget_set_margin_top(content, 22);
  gtk_widget_set_margin_bottom(content, 22);
  gtk_box_pack_start(GTK_BOX(column), content, TRUE, TRUE, 0);

  GtkWidget* icon = gtk_drawing_area_new();
  gtk_widget_set_size_request(icon, kIconSize, kIconSize);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  g_signal_connect(icon, "draw", G_CALLBACK(DrawIcon), &state);
  gtk_box_pack_start(GTK_BOX(content), icon, FALSE, FALSE, 0);

  GtkWidget* text = gtk_label_new(platform::LocalToDisplayText(request.text).c_str());
  PangoAttrList* attributes = MakeTextAttributes(font.get());
  gtk_label_set_attributes(GTK_LABEL(text), attributes);
  pango_attr_list_unref(attributes);
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  // Breaks between words where possible and inside a word that is too long for a line, such as a
  // path.
  gtk_label_set_line_wrap_mode(GTK_LABEL(text), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 48);
  gtk_label_set_xalign(GTK_LABEL(text), 0.0);
  gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
  // At least as tall as the icon, so that a single line is centred beside it while longer text
  // grows downwards.
  gtk_widget_set_size_request(text, -1, kIconSize);
  gtk_box_pack_start(GTK_BOX(content), text, TRUE, TRUE, 0);

  GtkWidget* band = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_style_context_add_class(gtk_widget_get_style_context(band), "tovik-band");
  gtk_box_pack_start(GTK_BOX(column), band, FALSE, FALSE, 0);

  GtkWidget* buttonRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(buttonRow, GTK_ALIGN_END);
  gtk_widget_set_margin_start(buttonRow, 12);
  gtk_widget_set_margin_end(buttonRow, 12);
  gtk_widget_set_margin_top(buttonRow, 10);
  gtk_widget_set_margin_bottom(buttonRow, 10);
  gtk_box_pack_end(GTK_BOX(band), buttonRow, TRUE, TRUE, 0);

  // Adds the button and its slot together, since ButtonClicked and KeyPressed find the answer
  // through the slots.
  auto addButton = [&](const char* label, MessageBoxResult result) {
    GtkWidget* button = gtk_button_new_with_mnemonic(platform::LocalToDisplayText(label).c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(button), "tovik-push");
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
    if (GTK_IS_LABEL(child)) {
      PangoAttrList* buttonAttributes = MakeTextAttributes(font.get());
      gtk_label_set_attributes(GTK_LABEL(child), buttonAttributes);
      pango_attr_list_unref(buttonAttributes);
    }
    // The request is a minimum, so a longer label widens the button instead of being cut.
    gtk_widget_set_size_request(button, kButtonWidth, kButtonHeight);
    g_signal_connect(button, "clicked", G_CALLBACK(ButtonClicked), &state);
    gtk_box_pack_start(GTK_BOX(buttonRow), button, FALSE, FALSE, 0);
    state.slots.push_back({button, result});
  };
  // Yes comes first and so becomes the default button below.
  if (request.buttons == MessageBoxButtons::YesNo) {
    addButton(kYesLabel, MessageBoxResult::Yes);
    addButton(kNoLabel, MessageBoxResult::No);
  } else {
    addButton(kOkLabel, MessageBoxResult::Ok);
  }
  GtkWidget* defaultButton = state.slots.front().button;
  gtk_widget_set_can_default(defaultButton, TRUE);
  gtk_window_set_default(GTK_WINDOW(window), defaultButton);

  g_signal_connect(window, "key-press-event", G_CALLBACK(KeyPressed), &state);
  g_signal_connect(window, "delete-event", G_CALLBACK(DeleteRequested), &state);
  g_signal_connect_after(window, "realize", G_CALLBACK(Realized), &state);
  g_signal_connect(window, "map-event", G_CALLBACK(Mapped), nullptr);

  gtk_widget_show_all(window);
  gtk_widget_grab_focus(defaultButton);
  while (!state.answer.given) gtk_main_iteration();
  // Must come before the return: the handlers point at state, which ends with this function.
  gtk_widget_destroy(window);
  // Gives the keyboard back to the dialog, as the box took it in Mapped. The loop below then lets
  // the box vanish from the screen before the caller goes on.
  if (owner != nullptr) gtk_window_present(owner);
  while (gtk_events_pending()) gtk_main_iteration();
  return state.answer.result;
}

}  // namespace tovik::gtkui
