#include "ui/gtk/gtk_view.h"

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

#include "resources/installer_layout.h"
#include "ui/gtk/controls.h"
#include "ui/gtk/dialog_layout.h"
#include "ui/gtk/dialog_window.h"
#include "ui/gtk/message_box.h"
#include "ui/gtk/pictures.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace tovik {

namespace {

using layout::DialogRect;

constexpr uint16_t kWordMarkBitmap = TOVIK_BITMAP_WORD_MARK;
constexpr uint16_t kInstallPictureBitmap = TOVIK_BITMAP_INSTALL_PICTURE;
constexpr uint16_t kHostMissingPictureBitmap = TOVIK_BITMAP_HOST_MISSING_PICTURE;
constexpr uint16_t kWindowIcon = TOVIK_ICON_APP;

// White dialogs, and buttons whose size is the layout's, not the theme's.
constexpr char kStyle[] = R"css(
window.tovik-dialog, window.tovik-message { background-color: #ffffff; }
button.tovik-push { padding: 0 2px; min-height: 0; min-width: 0; }
button.tovik-link { padding: 0; margin: 0; border-width: 0; min-height: 0; min-width: 0;
                    background: none; box-shadow: none; outline-width: 0; }
box.tovik-band { background-color: #f0f0f0; border-top: 1px solid #dfdfdf; }
)css";

void InstallStyle() {
  GtkCssProvider* provider = gtk_css_provider_new();
  // GTK's style parser reads numbers with g_ascii_strtod and takes any errno
  // for a failure. That call clears errno and only then makes its C locale,
  // once per process, where a wait on another thread of GLib's may leave
  // EAGAIN: the parser then said "not a number: Resource temporarily
  // unavailable" and dropped the rule. The locale is made here first.
  g_ascii_strtod("0", nullptr);
  gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace

struct GtkView::OpenDialog {
  gtkui::StaticText* heading = nullptr;
  gtkui::StaticText* mainText = nullptr;
  gtkui::StaticText* footer = nullptr;
  gtkui::LinkButton* link = nullptr;
  GtkWidget* button = nullptr;
  // A command is running (and may show message boxes).
  bool busy = false;
  // Last, so that the window goes before the state its handlers use.
  std::unique_ptr<gtkui::DialogWindow> window;
};

namespace {

// A command of the dialog's controls. One runs at a time: while a command
// shows a message box, the dialog's keys wait.
template <typename Dialog>
std::function<void(int)> MakeCommand(Dialog& dialog, GtkView::OpenDialog& state) {
  return [&dialog, &state](int id) {
    if (state.busy || dialog.ended()) return;
    state.busy = true;
    dialog.OnCommand(id);
    state.busy = false;
  };
}

// Esc and the close box: the dialog ends with kDialogCancelled.
template <typename Dialog>
std::function<void()> MakeCancel(Dialog& dialog, GtkView::OpenDialog& state) {
  return [&dialog, &state] {
    if (!state.busy && !dialog.ended()) dialog.EndDialog(kDialogCancelled);
  };
}

gtkui::StaticText* AddText(gtkui::DialogWindow& window, const DialogRect& r,
                           const gtkui::FontChoice& font) {
  return window.AddStaticText(r.x, r.y, r.width, r.height, font);
}

// A picture at its own size: only the rectangle's corner counts.
void AddBitmap(gtkui::DialogWindow& window, const platform::ResourceSource& resources,
               uint16_t number, const DialogRect& r) {
  window.AddPicture(gtkui::LoadBitmapResource(resources, number), r.x, r.y);
}

}  // namespace

// The title bar's icon is not part of the window's first frame: it is read
// and set once that frame is on the screen.
void GtkView::SetIconAfterFirstFrame(gtkui::DialogWindow& window) {
  window.AfterFirstFrame(
      [&window, this] { window.SetIcons(gtkui::LoadIconResource(resources_, kWindowIcon)); });
}

GtkView::GtkView(const platform::ResourceSource& resources) : resources_(resources) {
  InstallStyle();
}

GtkView::~GtkView() = default;

MessageBoxResult GtkView::ShowMessageBox(const MessageBoxRequest& request) {
  GtkWindow* owner = open_ ? open_->window->window() : nullptr;
  return gtkui::RunMessageBox(request, owner, gtkui::InstallDialogFont());
}

int GtkView::RunInstallDialog(CInstallDlg& dialog) {
  auto open = std::make_unique<OpenDialog>();
  auto window = std::make_unique<gtkui::DialogWindow>("install", gtkui::InstallDialogFont(),
                                                      layout::kInstallDialog.width,
                                                      layout::kInstallDialog.height);
  auto command = MakeCommand(dialog, *open);
  const DialogRect& b = layout::kInstallButton;
  open->button = window->AddPushButton(b.x, b.y, b.width, b.height,
                                       [command] { command(CInstallDlg::kInstallButtonId); });
  open->mainText = AddText(*window, layout::kMainText, gtkui::InstallDialogFont());
  open->footer = AddText(*window, layout::kFooter, gtkui::FooterFont());
  open->heading = AddText(*window, layout::kHeading, gtkui::HeadingFont());
  AddBitmap(*window, resources_, kWordMarkBitmap, layout::kInstallWordMark);
  AddBitmap(*window, resources_, kInstallPictureBitmap, layout::kGadgetPicture);
  SetIconAfterFirstFrame(*window);
  // The push button is the default button: Enter presses it wherever the focus is.
  gtk_widget_set_can_default(open->button, TRUE);
  gtk_window_set_default(window->window(), open->button);
  window->onEnter = [command] { command(CInstallDlg::kInstallButtonId); };
  // While the installation runs, its command is busy, and Esc and the close
  // box ask whether to stop it.
  OpenDialog& state = *open;
  window->onEscape = window->onClose = [&dialog, &state] {
    if (dialog.working || !state.busy) dialog.OnCancel();
  };
  open->window = std::move(window);
  open_ = std::move(open);

  dialog.OnInitDialog();
  open_->window->SetCaption(dialog.caption);
  open_->window->RunModal(open_->button, [&dialog] { return dialog.ended(); });
  open_.reset();
  return dialog.endCode();
}

void GtkView::RefreshInstallDialog(const CInstallDlg& dialog) {
  if (!open_ || open_->mainText == nullptr) return;
  open_->window->SetCaption(dialog.caption);
  open_->heading->SetText(dialog.headingText);
  open_->mainText->SetText(dialog.mainText);
  open_->footer->SetText(dialog.footerLine);
  open_->window->SetButtonCaption(open_->button, dialog.buttonCaption);
  const bool live = gtk_widget_get_sensitive(open_->button) != FALSE;
  if (live == dialog.working) {
    gtk_widget_set_sensitive(open_->button, dialog.working ? FALSE : TRUE);
    // A disabled button lost the focus; the finish press takes it back.
    if (!dialog.working) gtk_widget_grab_focus(open_->button);
    open_->window->ShowBusy(dialog.working);
  }
}

void GtkView::KeepAnswering(CInstallDlg& dialog) {
  (void)dialog;
  if (!open_) return;
  // Often enough for the pointer and the keys, seldom enough that a small
  // file costs no look at the display.
  constexpr auto kInterval = std::chrono::milliseconds(20);
  auto now = std::chrono::steady_clock::now();
  if (now - lastAnswered_ < kInterval) return;
  lastAnswered_ = now;
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

int GtkView::RunHostMissingDialog(CGoTovikDlg& dialog) {
  auto open = std::make_unique<OpenDialog>();
  auto window = std::make_unique<gtkui::DialogWindow>(
      "host-missing", gtkui::HostMissingDialogFont(), layout::kHostMissingDialog.width,
      layout::kHostMissingDialog.height);
  auto command = MakeCommand(dialog, *open);
  // The hidden default button (1) has no widget: Enter stands for it.
  AddText(*window, layout::kHostMissingMessage, gtkui::HostMissingDialogFont())
      ->SetText(dialog.message);
  const DialogRect& l = layout::kLink;
  open->link =
      window->AddLink(l.x, l.y, l.width, l.height, [command] { command(CGoTovikDlg::kLinkId); });
  open->link->SetText(dialog.downloadPageAddress());
  AddBitmap(*window, resources_, kWordMarkBitmap, layout::kHostMissingWordMark);
  AddBitmap(*window, resources_, kHostMissingPictureBitmap, layout::kHostMissingPicture);
  open->footer = AddText(*window, layout::kHostMissingFooter, gtkui::FooterFont());
  SetIconAfterFirstFrame(*window);
  window->onEnter = [command] { command(CGoTovikDlg::kCloseButtonId); };
  window->onEscape = window->onClose = MakeCancel(dialog, *open);
  open->window = std::move(window);
  open_ = std::move(open);

  dialog.OnInitDialog();
  open_->window->SetCaption(dialog.caption);
  // The focus starts on the link, the first visible tab stop.
  open_->window->RunModal(open_->link->widget(), [&dialog] { return dialog.ended(); });
  open_.reset();
  return dialog.endCode();
}

void GtkView::RefreshHostMissingDialog(const CGoTovikDlg& dialog) {
  if (!open_ || open_->link == nullptr) return;
  open_->window->SetCaption(dialog.caption);
  open_->footer->SetText(dialog.footerLine);
}

std::unique_ptr<DialogView> MakeGtkView(const platform::ResourceSource& resources) {
  // The program's texts are converted explicitly; the process keeps the C
  // locale that the rest of it was written for.
  gtk_disable_setlocale();
  if (g_get_prgname() == nullptr) g_set_prgname("tovik-setup");
  // Where a display is named, the dialogs' fonts are measured while GTK
  // opens it.
  const char* x11 = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  if ((x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0')) {
    gtkui::MeasureBaseUnitsAhead({gtkui::HostMissingDialogFont(), gtkui::InstallDialogFont()});
  }
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<GtkView>(resources);
}

}  // namespace tovik
