// tovik-setup: installs the add-on that this program carries in its resources.
// Exit status: 0 installed, 1 installation failed, 2 nothing installed.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/application.h"
#include "package/pack_check.h"
#include "platform/file.h"
#include "platform/host_windows.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "ui/console/console_view.h"
#include "ui/dialog_front_end.h"
#ifdef TOVIK_HAVE_GTK_VIEW
#include "ui/gtk/gtk_view.h"
#endif

namespace {

int Run() {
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

}  // namespace

// Whatever escapes the installation ends the program with one line and the
// status of a failed installation, never with an abort.
int main() {
  try {
    return Run();
  } catch (const tovik::platform::FileError& e) {
    std::string line = tovik::platform::NativePath(e.path()) + ": " + e.cause();
    std::fprintf(stderr, "tovik-setup: %s\n", tovik::OnOneLine(line).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tovik-setup: %s\n", tovik::OnOneLine(e.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "tovik-setup: stopped by an unknown error\n");
  }
  return tovik::kExitFailed;
}
