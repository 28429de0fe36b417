// tovik-setup: installs the add-on that this program carries in its resources.
// Exit status: 0 installed, 1 installation failed, 2 nothing installed.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/application.h"
#include "platform/host_windows.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "ui/console/console_view.h"
#include "ui/dialog_front_end.h"
#ifdef TOVIK_HAVE_GTK_VIEW
#include "ui/gtk/gtk_view.h"
#endif

int main() {
  // A file-size limit makes a write fail, which the installation reports and
  // undoes, instead of killing the program half way.
  tovik::platform::IgnoreFileSizeLimitSignal();
  auto resources = tovik::platform::OpenOwnResources();
  auto windows = tovik::platform::OpenWindowSystem();
  auto processes = tovik::platform::MakeProcessStarter();

  // Windows when a display can be opened, the console otherwise.
  std::unique_ptr<tovik::DialogView> view;
#ifdef TOVIK_HAVE_GTK_VIEW
  view = tovik::MakeGtkView(*resources);
#endif
  if (!view) view = std::make_unique<tovik::ConsoleView>(STDIN_FILENO, stdout);
  tovik::DialogFrontEnd ui(*view, *processes);

  tovik::Application application({*resources, ui, *windows, *processes});
  application.InitInstance();
  return application.exitCode();
}
