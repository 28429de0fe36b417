// Runs the GTK dialogs and message boxes with a stand-in installation, for
// the GUI tests and for looking at the windows. Prints the dialog's code or
// the box's answer and exits with the dialog's code.
//
//   gtk_harness install [--kind K] [--host-running] ok|fail|ask|slow
//                        slow: 100 files of 1 KiB, 20 ms each, told to the
//                        dialog as the installer tells them; prints the
//                        progress text seen when it ended and how far it came
//   gtk_harness missing [--kind K] ADDRESS
//   gtk_harness message question|warning|information
//   gtk_harness units    (the base units of both dialogs: "install X Y", "host-missing X Y")
//   gtk_harness layout install|missing
//                        shows the dialog, prints the client area's size and
//                        each control's kind and rectangle in pixels, closes it
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/install_settings.h"
#include "app/texts.h"
#include "bundle/resource_bundle.h"
#include "platform/local_text.h"
#include "platform/process.h"
#include "tests/support/file_bytes.h"
#include "ui/gtk/dialog_layout.h"
#include "ui/gtk/gtk_view.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace {

using tovik::MessageBoxResult;
using tovik::test::ReadBytes;

// The pictures of resources/pictures/, as tovik-mkinstaller bundles them.
std::unique_ptr<tovik::platform::ResourceSource> PictureResources() {
  namespace platform = tovik::platform;
  tovik::bundle::ResourceBundle bundle;
  const std::string folder = TOVIK_PICTURES_DIR;
  // The number serves both as the resource's number and as part of the file name: 140 is read from
  // bitmap140.bmp.
  for (uint16_t number : {140, 148, 149}) {
    bundle.Add(platform::kTypeBitmap, number, platform::kLanguageJapanese,
               ReadBytes(folder + "/bitmap" + std::to_string(number) + ".bmp"));
  }
  bundle.Add(platform::kTypeIcon, 153, platform::kLanguageJapanese,
             ReadBytes(folder + "/icon153.ico"));
  return tovik::bundle::MakeBundleSource(std::move(bundle));
}

tovik::InstallSettings SampleSettings(const std::string& kind) {
  tovik::InstallSettings settings;
  // The literals are UTF-8, while the settings hold their texts in the local code page, so texts
  // beyond ASCII are converted here. The folder names and paths are plain ASCII and need no
  // conversion.
  settings.title = tovik::platform::Utf8ToLocalText("ミニ時計");
  settings.dirname = "TovikMiniClock";
  settings.promptText = tovik::platform::Utf8ToLocalText(
      "ガジェットをインストールします。\nインストールボタンを押すと開始します。");
  settings.footerText = tovik::platform::Utf8ToLocalText("TOVIK ガジェット インストーラ");
  settings.kind = kind;
  settings.hostFolder = "C:\\TOVIK\\";
  settings.destinationRoot = "C:\\TOVIK\\gadget\\";
  return settings;
}

const char* AnswerName(MessageBoxResult answer) {
  switch (answer) {
    case MessageBoxResult::Yes:
      return "yes";
    case MessageBoxResult::No:
      return "no";
    case MessageBoxResult::Ok:
      return "ok";
    case MessageBoxResult::Cancel:
      return "cancel";
  }
  // Reached only for a value outside the enumerators. Without a default label in the switch, the
  // compiler can warn when an enumerator is added and not handled.
  return "?";
}

// Once the dialog's window is on the screen: its controls as they were
// placed, one a line ("client W H", then "KIND X Y W H"), then its close box.
gboolean PrintLayout(gpointer) {
  // The caller owns the list but not the windows in it, so g_list_free releases the links alone.
  // The list of children below is treated the same way.
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* dialog = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    // A window counts as the dialog only if it is mapped and has a role, which passes over other
    // toplevels that GTK may keep.
    if (gtk_widget_get_mapped(window) && gtk_window_get_role(GTK_WINDOW(window)) != nullptr) {
      dialog = window;
    }
  }
  g_list_free(windows);
  // The dialog is not on the screen yet, so the timer stays and looks again at its next tick.
  if (dialog == nullptr) return G_SOURCE_CONTINUE;
  GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(dialog));
  std::printf("client %d %d\n", gtk_widget_get_allocated_width(fixed),
              gtk_widget_get_allocated_height(fixed));
  GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
  for (GList* item = children; item != nullptr; item = item->next) {
    GtkWidget* child = GTK_WIDGET(item->data);
    GtkAllocation rect;
    gtk_widget_get_allocation(child, &rect);
    std::printf("%s %d %d %d %d\n", G_OBJECT_TYPE_NAME(child), rect.x, rect.y, rect.width,
                rect.height);
  }
  g_list_free(children);
  std::fflush(stdout);
  // This asks the window to close as its close button would, so the dialog ends by its usual path
  // and DoModal returns its code to main. Removing the source afterwards keeps the layout from
  // being printed twice.
  gtk_window_close(GTK_WINDOW(dialog));
  return G_SOURCE_REMOVE;
}

int Usage() {
  std::fputs(
      "usage: gtk_harness install [--kind K] [--host-running] ok|fail|ask|slow\n"
      "       gtk_harness missing [--kind K] ADDRESS\n"
      "       gtk_harness message question|warning|information\n"
      "       gtk_harness units\n"
      "       gtk_harness layout install|missing\n",
      stderr);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::string kind = "GADGET";
  bool hostRunning = false;
  std::string operand;
  // Options and the operand may come in either order, and the last operand wins. The value of
  // --kind is consumed by the extra increment, so it is not taken for the operand.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--kind") == 0 && i + 1 < argc) {
      kind = argv[++i];
    } else if (std::strcmp(argv[i], "--host-running") == 0) {
      hostRunning = true;
    } else {
      operand = argv[i];
    }
  }

  // Measuring needs neither the pictures nor a view, so this command is answered before they are
  // made.
  if (command == "units") {
    auto install = tovik::gtkui::MeasureBaseUnits(tovik::gtkui::InstallDialogFont());
    auto missing = tovik::gtkui::MeasureBaseUnits(tovik::gtkui::HostMissingDialogFont());
    std::printf("install %d %d\nhost-missing %d %d\n", install.x, install.y, missing.x, missing.y);
    return 0;
  }

  // The resources are declared before the view that is made from them, so they are destroyed after
  // it.
  auto resources = PictureResources();
  std::unique_ptr<tovik::DialogView> view = tovik::MakeGtkView(*resources);
  if (!view) {
    std::fputs("gtk_harness: cannot open the display\n", stderr);
    return 69;
  }
  tovik::InstallSettings settings = SampleSettings(kind);
  settings.hostWasRunning = hostRunning;

  int code = 0;
  // A layout run is an ordinary run of the dialog with a timer added. "layout install" goes on as
  // "install ok", and "layout missing" goes on as "missing" with a sample address. The timer is
  // set now because DoModal does not return until the dialog is closed.
  if (command == "layout") {
    if (operand != "install" && operand != "missing") return Usage();
    g_timeout_add(100, PrintLayout, nullptr);
    // The command takes the operand's value before the next line overwrites the operand.
    command = operand;
    operand = operand == "install" ? "ok" : "https://tovik.example/download/";
  }
  if (command == "install") {
    if (operand != "ok" && operand != "fail" && operand != "ask" && operand != "slow") {
      return Usage();
    }
    // The installation callback needs the dialog's text, but it is passed to that dialog's own
    // constructor. It therefore captures this pointer by reference, and the pointer must be set
    // before DoModal starts the work.
    tovik::CInstallDlg* shown = nullptr;
    tovik::CInstallDlg dialog(settings, *view, [&](std::string*,
                                                   tovik::InstallProgress& progress) {
      if (operand == "slow") {
        constexpr uint64_t kFiles = 100;
        progress.Started(kFiles, kFiles * 1024);
        // Advanced is told running totals, not steps: after the third file it gets 3 files and
        // 3072 bytes, out of 100 files and 102400 bytes. At 20 ms a file the whole run takes at
        // least two seconds, time enough to cancel it. The last file always returns, so "slow"
        // never reaches the cases below.
        for (uint64_t files = 1; files <= kFiles; ++files) {
          g_usleep(20000);
          bool goOn = progress.Advanced(files, files * 1024);
          if (!goOn || files == kFiles) {
            std::string text = tovik::platform::LocalToDisplayText(shown->mainText);
            // The dialog's text may span several lines; joining them with spaces keeps the
            // progress report on one line of output.
            for (char& c : text) c = c == '\n' ? ' ' : c;
            std::printf("progress %s\n%s %llu\n", text.c_str(), goOn ? "installed" : "stopped after",
                        static_cast<unsigned long long>(files));
            // Output to a pipe is buffered in blocks, so without the flush a test reading it would
            // not see the line while the dialog is still open.
            std::fflush(stdout);
            return goOn;
          }
        }
      }
      if (operand == "ask") {
        tovik::MessageBoxRequest question;
        question.text = settings.dirname + tovik::texts::kFolderExistsQuestion;
        question.caption = settings.title + tovik::texts::kInstallationOf;
        question.buttons = tovik::MessageBoxButtons::YesNo;
        question.icon = tovik::MessageBoxIcon::Question;
        // The question is asked from inside the running installation, through the same view that
        // shows the dialog. Only Yes lets the installation count as done; No or any other answer
        // makes the callback return false.
        MessageBoxResult answer = view->ShowMessageBox(question);
        std::printf("answer %s\n", AnswerName(answer));
        std::fflush(stdout);
        return answer == MessageBoxResult::Yes;
      }
      std::puts(operand == "ok" ? "installed" : "not installed");
      std::fflush(stdout);
      return operand == "ok";
    });
    shown = &dialog;
    code = dialog.DoModal();
  } else if (command == "missing") {
    if (operand.empty()) return Usage();
    // The dialog is given a reference to the process starter, which is declared first so that it
    // outlives the dialog.
    auto processes = tovik::platform::MakeProcessStarter();
    tovik::CGoTovikDlg dialog(settings, operand, *view, *processes);
    code = dialog.DoModal();
  } else if (command == "message") {
    // Buttons are set only for the question; the warning and the information box keep the
    // request's default ones.
    tovik::MessageBoxRequest request;
    request.caption = tovik::texts::kGadgetInstallerCaption;
    if (operand == "question") {
      request.text = settings.dirname + tovik::texts::kFolderExistsQuestion;
      request.caption = settings.title + tovik::texts::kInstallationOf;
      request.buttons = tovik::MessageBoxButtons::YesNo;
      request.icon = tovik::MessageBoxIcon::Question;
    } else if (operand == "warning") {
      request.text = settings.title + tovik::texts::kInstallFailed;
      request.caption = settings.title + tovik::texts::kInstallationOf;
      request.icon = tovik::MessageBoxIcon::Warning;
    } else if (operand == "information") {
      request.text = tovik::texts::kStartingHost;
      request.icon = tovik::MessageBoxIcon::Information;
    } else {
      return Usage();
    }
    std::printf("answer %s\n", AnswerName(view->ShowMessageBox(request)));
    // A message box has no dialog code, so this command ends here with 0 and the answer is found
    // only in the output.
    return 0;
  } else {
    return Usage();
  }
  // The code is printed as well as returned, because a POSIX exit status keeps only the low eight
  // bits: 256 would arrive as 0.
  std::printf("code %d\n", code);
  return code;
}
