/*
 * Records controls in dialog units, turns them into pixels just before the window is shown, and
 * handles GTK events until the caller's predicate reports the end. An added control goes into the
 * fixed container at once, but its rectangle waits in a list for LayOut, which runs a single time,
 * so controls have to be added before RunModal. GTK signals arrive in static handlers whose data
 * pointer is the DialogWindow, and these call the owner's callbacks. The first drawing schedules
 * an idle callback that runs the work queued until then.
 */
#include "ui/gtk/dialog_window.h"

#include <gdk/gdkkeysyms.h>

#include <utility>

#include "platform/local_text.h"

namespace tovik::gtkui {

DialogWindow::DialogWindow(const char* role, const FontChoice& font, int width, int height)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      fixed_(gtk_fixed_new()),
      font_(font),
      width_(width),
      height_(height) {
  gtk_style_context_add_class(gtk_widget_get_style_context(window_), "tovik-dialog");
  gtk_window_set_role(GTK_WINDOW(window_), role);
  // A window that cannot be resized takes the size its content requests, so the request LayOut
  // sets on fixed_ decides the client area.
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window_), fixed_);

  // Connected ahead of GTK's own handler, which would pass the key to the focused control.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(KeyPressed), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(DeleteRequested), this);
  // Runs after GTK's own realize handler, since that one creates the GdkWindow that Realized
  // needs.
  g_signal_connect_after(window_, "realize", G_CALLBACK(Realized), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(Mapped), this);
  g_signal_connect_after(window_, "draw", G_CALLBACK(Drawn), this);
}

DialogWindow::~DialogWindow() {
  // A pending idle callback still holds this object's address and must not run once the object is
  // gone.
  if (firstFrameSource_ != 0) g_source_remove(firstFrameSource_);
  // The controls' objects outlive their widgets: the window goes first.
  gtk_widget_destroy(window_);
  while (gtk_events_pending()) gtk_main_iteration();
}

void DialogWindow::Place(GtkWidget* control, int x, int y, int width, int height, bool sized) {
  // In the window at once, in the order added; moved to its place later.
  gtk_fixed_put(GTK_FIXED(fixed_), control, 0, 0);
  placements_.push_back({control, x, y, width, height, sized});
}

void DialogWindow::LayOut() {
  // A second RunModal keeps the first layout.
  if (laidOut_) return;
  laidOut_ = true;
  BaseUnits units = MeasureBaseUnits(font_);
  // With base units 6 x 13, a client area of 200 x 100 dialog units becomes 300 x 163 pixels: 200
  // * 6 / 4 = 300, and 100 * 13 / 8 = 162.5 is rounded up.
  PixelRect client = MapDialogRect(units, 0, 0, width_, height_);
  gtk_widget_set_size_request(fixed_, client.width, client.height);
  for (const Placement& place : placements_) {
    PixelRect rect = MapDialogRect(units, place.x, place.y, place.width, place.height);
    if (place.sized) gtk_widget_set_size_request(place.control, rect.width, rect.height);
    gtk_fixed_move(GTK_FIXED(fixed_), place.control, rect.x, rect.y);
  }
}

StaticText* DialogWindow::AddStaticText(int x, int y, int width, int height,
                                        const FontChoice& font) {
  // Held by pointer, so the address returned stays valid when the vector grows.
  texts_.push_back(std::make_unique<StaticText>(font));
  Place(texts_.back()->widget(), x, y, width, height, true);
  return texts_.back().get();
}

void DialogWindow::AddPicture(PixbufPtr bitmap, int x, int y) {
  pictures_.push_back(std::make_unique<Picture>(std::move(bitmap)));
  Place(pictures_.back()->widget(), x, y, 0, 0, false);
}

GtkWidget* DialogWindow::AddPushButton(int x, int y, int width, int height,
                                       std::function<void()> clicked) {
  // The empty caption makes GTK create the label child, which the font attributes below and
  // SetButtonCaption rely on.
  GtkWidget* button = gtk_button_new_with_label("");
  gtk_style_context_add_class(gtk_widget_get_style_context(button), "tovik-push");
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
  if (GTK_IS_LABEL(label)) {
    FontPtr font = MakeFont(font_);
    PangoAttrList* attributes = MakeTextAttributes(font.get());
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    // The label holds its own reference to the list; this gives up ours.
    pango_attr_list_unref(attributes);
    // A caption wider than the button is shortened rather than widening it.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  }
  buttons_.emplace_back(button, std::move(clicked));
  g_signal_connect(button, "clicked", G_CALLBACK(PushButtonClicked), this);
  Place(button, x, y, width, height, true);
  return button;
}

LinkButton* DialogWindow::AddLink(int x, int y, int width, int height,
                                  std::function<void()> clicked) {
  links_.push_back(std::make_unique<LinkButton>(font_, std::move(clicked)));
  LinkButton* link = links_.back().get();
  Place(link->widget(), x, y, width, height, true);
  // The pointer cannot reach the link before the window is on the screen.
  AfterFirstFrame([link] { link->ShowHandCursor(); });
  return link;
}

void DialogWindow::SetCaption(const std::string& localText) {
  gtk_window_set_title(GTK_WINDOW(window_), platform::LocalToDisplayText(localText).c_str());
}

void DialogWindow::SetButtonCaption(GtkWidget* button, const std::string& localText) {
  // The label keeps its font: gtk_button_set_label would put a new one in.
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
  if (GTK_IS_LABEL(label))
    gtk_label_set_text(GTK_LABEL(label), platform::LocalToDisplayText(localText).c_str());
}

void DialogWindow::SetIcons(const std::vector<PixbufPtr>& icons) {
  GList* list = nullptr;
  // The list only borrows the pixbufs: GTK takes its own references, and g_list_free releases just
  // the nodes.
  for (const PixbufPtr& icon : icons) list = g_list_append(list, icon.get());
  gtk_window_set_icon_list(GTK_WINDOW(window_), list);
  g_list_free(list);
}

void DialogWindow::ShowBusy(bool busy) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window_);
  // Before the window is realized there is nothing to set a cursor on, and the request is dropped,
  // not remembered.
  if (gdkWindow == nullptr) return;
  GdkCursor* cursor =
      busy ? gdk_cursor_new_from_name(gdk_window_get_display(gdkWindow), "progress") : nullptr;
  // A null cursor brings back the inherited pointer, also when the theme has no "progress" cursor.
  gdk_window_set_cursor(gdkWindow, cursor);
  if (cursor != nullptr) g_object_unref(cursor);
}

void DialogWindow::AfterFirstFrame(std::function<void()> work) {
  if (firstFrameDone_) {
    work();
  } else {
    afterFirstFrame_.push_back(std::move(work));
  }
}

// The predicate is asked before the first event and again after each iteration. An iteration
// blocks until something happens, so the dialog should be ended from within an event handler.
void DialogWindow::RunModal(GtkWidget* focus, const std::function<bool()>& ended) {
  LayOut();
  gtk_widget_show_all(window_);
  if (focus != nullptr) gtk_window_set_focus(GTK_WINDOW(window_), focus);
  while (!ended()) gtk_main_iteration();
  gtk_widget_hide(window_);
}

gboolean DialogWindow::KeyPressed(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<DialogWindow*>(data);
  // Taken before the focused control sees them: Enter belongs to the
  // dialog's default button even while the link has the focus.
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      if (self->onEnter) self->onEnter();
      // TRUE stops the key here even when no callback is set, so Enter never activates the focused
      // control.
      return TRUE;
    case GDK_KEY_Escape:
      if (self->onEscape) self->onEscape();
      return TRUE;
    default:
      return FALSE;
  }
}

// Answering FALSE would let GTK destroy the window while window_ and the controls still point to
// it.
gboolean DialogWindow::DeleteRequested(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<DialogWindow*>(data);
  if (self->onClose) self->onClose();
  return TRUE;  // the window stays until the dialog is over
}

void DialogWindow::Realized(GtkWidget* widget, gpointer) {
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  // Without GDK_FUNC_ALL the bits list what is allowed, so resizing, minimising and maximising are
  // left out.
  gdk_window_set_functions(gdkWindow, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
  gdk_window_set_decorations(
      gdkWindow, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
}

gboolean DialogWindow::Mapped(GtkWidget* widget, GdkEvent*, gpointer) {
  // Without a window manager nobody else gives the new window the keyboard.
  gtk_window_present(GTK_WINDOW(widget));
  return FALSE;
}

gboolean DialogWindow::Drawn(GtkWidget*, cairo_t*, gpointer data) {
  auto* self = static_cast<DialogWindow*>(data);
  // The frame is being drawn: the work waits until it has been shown.
  if (!self->firstFrameDone_ && self->firstFrameSource_ == 0) {
    // An idle source has a lower priority than GDK's redrawing. The stored id keeps further
    // drawings from adding a second one.
    self->firstFrameSource_ = g_idle_add(FirstFrameDone, self);
  }
  return FALSE;
}

gboolean DialogWindow::FirstFrameDone(gpointer data) {
  auto* self = static_cast<DialogWindow*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so its id is cleared for the destructor not to
  // remove it again.
  self->firstFrameSource_ = 0;
  // Set before the work runs, so that work which calls AfterFirstFrame itself is served at once
  // instead of joining a queue that is not run again.
  self->firstFrameDone_ = true;
  std::vector<std::function<void()>> work;
  work.swap(self->afterFirstFrame_);
  for (auto& run : work) run();
  return G_SOURCE_REMOVE;
}

void DialogWindow::PushButtonClicked(GtkButton* button, gpointer data) {
  auto* self = static_cast<DialogWindow*>(data);
  // The callback runs inside this loop over buttons_, so it must not add a push button: growing
  // the vector would invalidate the iteration.
  for (auto& [widget, clicked] : self->buttons_) {
    if (widget == GTK_WIDGET(button) && clicked) clicked();
  }
}

}  // namespace tovik::gtkui
