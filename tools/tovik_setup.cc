// tovik-setup: installs the add-on that this program carries in its resources.
// Exit status: 0 installed (removed), 1 installation (removal) failed, 2
// nothing installed (removed).
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/install_log.h"
#include "app/texts.h"
#include "bundle/own_resources.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/host_windows.h"
#include "platform/local_text.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "resources/resource_ids.h"
#include "tools/setup_arguments.h"
#include "ui/dialog_front_end.h"
#include "ui/silent/silent_view.h"
#ifdef TOVIK_HAVE_GTK_LOADER
#include "ui/gtk_module/gtk_view_loader.h"
#endif
#ifdef TOVIK_HAVE_WIN32_VIEW
#include "ui/win32/win32_view.h"
#endif
#ifdef TOVIK_HAVE_CONSOLE_VIEW
#include <unistd.h>

#include "ui/console/console_view.h"
#endif

namespace {

// The Windows program reads the forms that Windows users know (/?, /S).
#ifdef TOVIK_SETUP_WINDOWS_HABITS
constexpr bool kWindowsHabits = true;
constexpr char kWindowsFormsText[] =
    "  /S, /SILENT  the same as --silent, in any case\n"
    "  /UNINSTALL   the same as --uninstall, in any case\n"
    "  /LOG=FILE    the same as --log FILE, LOG in any case\n"
    "  /?           shows this text in a message box\n";
#else
constexpr bool kWindowsHabits = false;
constexpr char kWindowsFormsText[] = "";
#endif

#ifdef TOVIK_HAVE_CONSOLE_VIEW
constexpr char kDialogsText[] =
    "Without an option it shows its dialogs: windows where a display can be\n"
    "opened, questions in the terminal otherwise.\n";
#else
constexpr char kDialogsText[] = "Without an option it shows its dialogs.\n";
#endif

constexpr char kHelpText[] =
    "\n"
    "  --silent     installs without a window and without a question: a running\n"
    "               TOVIK is closed, and started again once the add-on is in;\n"
    "               an existing add-on folder is left as it is and nothing is\n"
    "               installed; one line on standard error tells the outcome\n"
    "  --overwrite  with --silent: an existing add-on folder is overwritten,\n"
    "               unless it holds a newer version than this one (the line\n"
    "               then names both versions)\n"
    "  --downgrade  with --silent --overwrite: a newer version is overwritten too\n"
    "  --uninstall  removes the add-on that this installer carries: the files\n"
    "               that its installation recorded, unless changed since, and\n"
    "               its entry in TOVIK's list; with --silent it asks nothing\n"
    "  --log FILE   appends a record of the installation to FILE, one JSON\n"
    "               object per line (see the README); a record that cannot be\n"
    "               written is told on standard error and changes nothing else\n"
    "  --help       shows this text\n"
    "  --version    shows the version and the add-on (with its own version)\n";

constexpr char kExitStatusText[] =
    "\n"
    "Exit status: 0 installed; 1 not installed once the installation had begun\n"
    "(it failed, or an existing folder was not to be overwritten); 2 nothing\n"
    "installed for another reason (no TOVIK, TOVIK not closed, another\n"
    "installation running, damaged resources, a usage error).\n"
    "With --uninstall: 0 removed; 1 the removal failed and was undone; 2\n"
    "nothing removed for another reason (the question declined, no record of\n"
    "the installation, no TOVIK, TOVIK not closed, another installation\n"
    "running, damaged resources).\n";

// The carried add-on as its resources name it: the descriptor's title, its
// version when it has one, and the kind; its texts as lines of a terminal, or
// in the local code page for a message box (local).
std::string DescribeAddOn(const tovik::platform::ResourceSource& resources, bool local) {
  tovik::GadgetDescriptor descriptor;
  if (!tovik::ReadCarriedDescriptor(resources, &descriptor)) {
    return "none (the installer's resources are missing or damaged)";
  }
  auto shown = [local](const std::string& text) { return local ? text : tovik::DisplayLine(text); };
  std::string kind;
  (void)resources.LoadString(TOVIK_STRING_KIND, &kind);  // none: an empty kind, named as such
  std::string kindName = "kind \"" + shown(kind) + "\"";
  if (tovik::IsGadgetKind(kind)) kindName = "gadget";
  if (tovik::IsScreenSaverKind(kind)) kindName = "screen saver";
  const std::optional<tovik::AddonVersion> version = descriptor.Version();
  return shown(descriptor.title) + (version ? " " + version->Text() : "") + " (" + kindName + ")";
}

// What --help and --version show: the version, the add-on and, for the
// help, the usage.
std::string AboutText(const tovik::platform::ResourceSource& resources, tovik::SetupMode mode,
                      bool local) {
  bool help = mode == tovik::SetupMode::Help;
  std::string text = std::string("tovik-setup ") + TOVIK_VERSION +
                     (help ? ": installs the add-on that it carries into TOVIK" : "") + "\n";
  text += "add-on: " + DescribeAddOn(resources, local) + "\n";
  if (help) {
    text += std::string("\nusage: ") + tovik::kSetupSynopsis + "\n\n" + kDialogsText + kHelpText +
            kWindowsFormsText + kExitStatusText;
  }
  return text;
}

// Shows the text in a message box titled as the installer's own boxes (the
// add-on's title, then texts::kInstallationOf); false when this program has no
// windows to show it in.
bool ShowAboutBox([[maybe_unused]] const tovik::platform::ResourceSource& resources,
                  [[maybe_unused]] tovik::SetupMode mode) {
#ifdef TOVIK_HAVE_WIN32_VIEW
  tovik::MessageBoxRequest request;
  request.text = AboutText(resources, mode, true);
  request.caption = "tovik-setup";
  tovik::GadgetDescriptor descriptor;
  if (tovik::ReadCarriedDescriptor(resources, &descriptor)) {
    request.caption = descriptor.title + tovik::texts::kInstallationOf;
  }
  tovik::MakeWin32View()->ShowMessageBox(request);
  return true;
#else
  return false;
#endif
}

// --help and --version: printed where there is a console, in a message box
// where there is none or where /? asked for one.
void ShowAbout(const tovik::SetupArguments& arguments) {
  auto resources = tovik::bundle::OpenOwnResources();
  bool box = arguments.inMessageBox || !tovik::platform::HasStandardOutput();
  if (box && ShowAboutBox(*resources, arguments.mode)) return;
  std::fputs(AboutText(*resources, arguments.mode, false).c_str(), stdout);
}

// The one line that tells a script the outcome of a silent run: what the
// user would have read last, or where start-up stopped without a word (in
// the words of a removal when one was asked for).
std::string SilentOutcome(const tovik::Application& application, const tovik::SilentView& view) {
  const std::string nothing = application.uninstall ? "nothing removed" : "nothing installed";
  switch (application.stop()) {
    case tovik::StartupStop::DamagedResources:
      return "the installer's resources are missing or damaged: " + nothing;
    case tovik::StartupStop::AnotherInstaller:
      return "another installation is running: " + nothing;
    case tovik::StartupStop::HostNotClosed:
      return "TOVIK did not close: " + nothing;
    default:
      break;
  }
  if (!view.lastMessage().empty()) return tovik::DisplayLine(view.lastMessage());
  if (application.exitCode() != tovik::kExitInstalled) return nothing;
  return application.uninstall ? "removed" : "installed";
}

// The record that --log asks for, or one that writes nothing. A name that
// the program's paths would read as another file (on Linux "a\b.jsonl" as
// b.jsonl in the folder a) is told as a record that cannot be opened is.
std::unique_ptr<tovik::InstallLog> OpenLog(const tovik::SetupArguments& arguments) {
  if (arguments.logFile.empty()) return std::make_unique<tovik::InstallLog>();
  auto report = [](const std::string& problem) {
    std::fprintf(stderr, "tovik-setup: %s\n", tovik::platform::OnOneLine(problem).c_str());
  };
  std::string path;
  if (!tovik::platform::FaithfulProgramPath(arguments.logFile, &path)) {
    report("log " + arguments.logFile +
           ": a backslash in a name would be taken for a folder separator");
    return std::make_unique<tovik::InstallLog>();
  }
  return tovik::OpenInstallLogFile(path, report);
}

// The last event of the record: the exit status and the time since started.
void RecordExit(tovik::InstallLog& log, int status, std::chrono::steady_clock::time_point started) {
  const auto took = std::chrono::steady_clock::now() - started;
  log.Record(tovik::ExitEvent(status,
                              std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

int Run(const tovik::SetupArguments& arguments) {
  const auto started = std::chrono::steady_clock::now();
  // A file-size limit makes a write fail, which the installation reports and
  // undoes, instead of killing the program half way.
  tovik::platform::IgnoreFileSizeLimitSignal();
  auto resources = tovik::bundle::OpenOwnResources();
  auto windows = tovik::platform::OpenWindowSystem();
  auto processes = tovik::platform::MakeProcessStarter();

  // Silent: never a window, whatever the display. Otherwise windows when a
  // display can be opened, the console when not.
  std::unique_ptr<tovik::DialogView> view;
  tovik::SilentView* silent = nullptr;
  if (arguments.mode == tovik::SetupMode::Silent) {
    auto silentView = std::make_unique<tovik::SilentView>(arguments.overwrite, arguments.downgrade);
    silent = silentView.get();
    view = std::move(silentView);
  }
#ifdef TOVIK_HAVE_GTK_LOADER
  if (!view) view = tovik::LoadGtkView(*resources);
#endif
#ifdef TOVIK_HAVE_WIN32_VIEW
  if (!view) view = tovik::MakeWin32View();
#endif
#ifdef TOVIK_HAVE_CONSOLE_VIEW
  if (!view) view = std::make_unique<tovik::ConsoleView>(STDIN_FILENO, stdout);
#endif
  tovik::DialogFrontEnd ui(*view, *processes);

  tovik::platform::SystemMutexes mutexes;
  tovik::platform::SystemRegistry registry;
  tovik::platform::RealDisk disk;
  auto log = OpenLog(arguments);
  tovik::Application application(
      {*resources, ui, *windows, *processes, mutexes, registry, disk, log.get()});
  const bool silentMode = arguments.mode == tovik::SetupMode::Silent;
  application.checkContentsFirst = !silentMode;
  application.uninstall = arguments.uninstall;
  application.startEvent = tovik::StartEvent(
      tovik::platform::ProgramPath(tovik::platform::OwnExecutablePath()), TOVIK_VERSION,
      {.silent = silentMode,
       .overwrite = arguments.overwrite,
       .downgrade = arguments.downgrade,
       .uninstall = arguments.uninstall});
  try {
    application.InitInstance();
  } catch (...) {
    // What escapes ends the program as a failed installation (see main).
    RecordExit(*log, tovik::kExitFailed, started);
    throw;
  }
  if (silent) {
    std::fprintf(stderr, "tovik-setup: %s\n", SilentOutcome(application, *silent).c_str());
  }
  RecordExit(*log, application.exitCode(), started);
  return application.exitCode();
}

}  // namespace

// Whatever escapes the installation ends the program with one line and the
// status of a failed installation, never with an abort.
int main(int argc, char* argv[]) {
  // The arguments in their native form, so that a --log file's name that the
  // Windows code page lacks comes through.
  std::vector<std::string> words = tovik::platform::NativeArguments(argc, argv);
  std::vector<char*> wordPointers;
  for (std::string& word : words) wordPointers.push_back(word.data());
  wordPointers.push_back(nullptr);
  const tovik::SetupArguments arguments =
      tovik::ParseSetupArguments(argc, wordPointers.data(), kWindowsHabits);
  if (arguments.mode == tovik::SetupMode::UsageError) {
    std::fprintf(stderr, "tovik-setup: %s (usage: %s)\n",
                 tovik::platform::OnOneLine(arguments.problem).c_str(), tovik::kSetupSynopsis);
    return tovik::kExitNothingInstalled;
  }
  try {
    if (arguments.mode == tovik::SetupMode::Help || arguments.mode == tovik::SetupMode::Version) {
      ShowAbout(arguments);
      return 0;
    }
    return Run(arguments);
  } catch (const tovik::platform::FileError& e) {
    std::string line = tovik::platform::NativePath(e.path()) + ": " + e.cause();
    std::fprintf(stderr, "tovik-setup: %s\n", tovik::platform::OnOneLine(line).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tovik-setup: %s\n", tovik::platform::OnOneLine(e.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "tovik-setup: stopped by an unknown error\n");
  }
  return tovik::kExitFailed;
}
