// A fixed-size dialog window whose controls sit at absolute positions given
// in dialog units: white client area, a title bar with a close box and no
// minimise or maximise box, and Enter, Esc and the close box reported to the
// owner of the window.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/gtk/controls.h"
#include "ui/gtk/dialog_layout.h"
#include "ui/gtk/pictures.h"

namespace tovik::gtkui {

class DialogWindow {
 public:
  // role names the window for tools that look for it; the client area is
  // width x height dialog units of font.
  DialogWindow(const char* role, const FontChoice& font, int width, int height);
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  GtkWindow* window() const { return GTK_WINDOW(window_); }

  // Controls, each at x, y (dialog units). The dialogs' controls do not
  // overlap, so their stacking order does not matter. They take their places
  // in pixels when the window is first shown, once the font is measured.
  StaticText* AddStaticText(int x, int y, int width, int height, const FontChoice& font);
  void AddPicture(PixbufPtr bitmap, int x, int y);
  // A push button in the dialog font; clicked runs on a click or the space bar.
  GtkWidget* AddPushButton(int x, int y, int width, int height, std::function<void()> clicked);
  LinkButton* AddLink(int x, int y, int width, int height, std::function<void()> clicked);

  void SetCaption(const std::string& localText);
  void SetButtonCaption(GtkWidget* button, const std::string& localText);
  // The window's icon in every size given; the window manager picks one.
  void SetIcons(const std::vector<PixbufPtr>& icons);
  // The busy pointer over the window while busy, else the usual one.
  void ShowBusy(bool busy);
  // Runs work once the window's first frame has been drawn (at once if it
  // has been), for what the first frame does not show; never after the
  // window has gone.
  void AfterFirstFrame(std::function<void()> work);

  std::function<void()> onEnter;
  std::function<void()> onEscape;
  std::function<void()> onClose;

  // Shows the window with the keyboard focus on focus, and handles events
  // until ended() says the dialog is over; then hides the window.
  void RunModal(GtkWidget* focus, const std::function<bool()>& ended);

 private:
  // A control's rectangle in dialog units; a picture keeps its own size.
  struct Placement {
    GtkWidget* control;
    int x, y, width, height;
    bool sized;
  };

  void Place(GtkWidget* control, int x, int y, int width, int height, bool sized);
  // Measures the font (which may still be under way on its own thread) and
  // gives every control its pixels.
  void LayOut();
  static gboolean KeyPressed(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean DeleteRequested(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void Realized(GtkWidget* widget, gpointer self);
  static gboolean Mapped(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void PushButtonClicked(GtkButton* button, gpointer self);
  static gboolean Drawn(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean FirstFrameDone(gpointer self);

  GtkWidget* window_;
  GtkWidget* fixed_;
  FontChoice font_;
  int width_;
  int height_;
  std::vector<Placement> placements_;
  bool laidOut_ = false;
  std::vector<std::unique_ptr<StaticText>> texts_;
  std::vector<std::unique_ptr<Picture>> pictures_;
  std::vector<std::unique_ptr<LinkButton>> links_;
  std::vector<std::pair<GtkWidget*, std::function<void()>>> buttons_;
  std::vector<std::function<void()>> afterFirstFrame_;
  bool firstFrameDone_ = false;
  guint firstFrameSource_ = 0;
};

}  // namespace tovik::gtkui
