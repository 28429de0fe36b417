#include "app/application.h"

#include "app/addon_files.h"
#include "app/installer.h"
#include "app/path_helpers.h"
#include "app/texts.h"
#include "platform/file.h"
#include "platform/local_text.h"

namespace tovik {

namespace {

constexpr char kRegistryKey[] = "Software\\TOVIK";
constexpr char kRegistryValue[] = "path";

bool IsSignalled(platform::WaitResult result) {
  // An abandoned mutex is one whose owner ended without giving it up, which is
  // how most programs end: the host is gone either way.
  return result == platform::WaitResult::Signalled || result == platform::WaitResult::Abandoned;
}

}  // namespace

bool ReadCarriedDescriptor(const platform::ResourceSource& resources,
                           GadgetDescriptor* descriptor) {
  std::string bytes;
  return resources.FindResource("BIN", kDescriptorResource, platform::kLanguageNeutral, &bytes) &&
         descriptor->Parse(bytes.data(), static_cast<unsigned>(bytes.size()));
}

bool Application::InitInstance() {
  bool hostFound = FindHostFolder();

  const platform::ResourceSource& resources = services_.resources;
  // A string the installer does not carry stays empty, as it would be shown.
  (void)resources.LoadString(TOVIK_STRING_PROMPT, &settings.promptText);
  (void)resources.LoadString(TOVIK_STRING_FOOTER, &settings.footerText);
  (void)resources.LoadString(TOVIK_STRING_KIND, &settings.kind);
  (void)resources.LoadString(TOVIK_STRING_LIST_NAME, &settings.listName);

  // Without the descriptor, or with contents that failed their check, the
  // program ends with a box that says the installer is damaged.
  if (!ReadCarriedDescriptor(resources, &descriptor) ||
      (checkContentsFirst && !resources.ContentsIntact())) {
    stop_ = StartupStop::DamagedResources;
    log().Record(CompleteStartEvent(startEvent, nullptr));
    // OK is its only answer.
    (void)services_.ui.ShowMessageBox(WarningFor(settings.kind, texts::kInstallerDamaged));
    RecordNotInstalled("damaged resources");
    return false;
  }
  settings.title = descriptor.title;
  settings.dirname = descriptor.dirname;
  settings.version = descriptor.Version();
  settings.userFiles = descriptor.userfiles;
  settings.guid = descriptor.guid;
  log().Record(CompleteStartEvent(startEvent, &settings));
  log().Record(HostEvent(hostFound, settings.hostFolder, hostProblem_));

  if (IsGadgetKind(settings.kind)) {
    settings.destinationRoot = AddTrailingChar(settings.destinationRoot, '\\') + "gadget\\";
  } else if (IsScreenSaverKind(settings.kind)) {
    settings.destinationRoot = AddTrailingChar(settings.destinationRoot, '\\') + "ss\\";
  }

  if (hostFound && uninstall && !AskToUninstall()) return false;

  if (!hostFound) {
    stop_ = StartupStop::NoHost;
    std::string address;
    // Without the setting the link has no address; the dialog still tells
    // the user that the host is missing, and however it ends, nothing follows.
    (void)resources.LoadSetting(kDownloadPageSetting, &address);
    (void)services_.ui.RunHostMissingDialog(settings, address);
    RecordNotInstalled("no host");
    return false;
  }

  if (!CloseRunningHost()) {
    RecordNotInstalled(stop_ == StartupStop::AnotherInstaller  ? "another installation"
                       : stop_ == StartupStop::LockUnavailable ? "lock unavailable"
                       : stop_ == StartupStop::HostKept        ? "host kept running"
                                                               : "host did not close");
    return false;
  }

  // With the lock held and the host closed, what a killed installer left is
  // finished or undone before anything new begins. A journal that stays (one
  // that cannot be undone or set aside) stops here, in words: nothing is
  // written over a half-undone folder.
  if (!RecoverInterruptedInstallation(services_.disk, settings, services_.ui, log())) {
    stop_ = StartupStop::JournalKept;
    RecordNotInstalled("journal kept");
    return false;
  }
  if (uninstall) {
    RunUninstall();
  } else {
    RunInstallDialog();
  }
  return false;
}

MessageBoxRequest Application::UninstallBox(std::string text, MessageBoxIcon icon) const {
  MessageBoxRequest box;
  box.text = std::move(text);
  box.caption = settings.title + texts::kUninstallationOf;
  box.icon = icon;
  return box;
}

bool Application::FindRecord(InstallLog& to, InstallRecord* record) {
  AddonKind kind;
  platform::FileProblem problem = platform::FileProblem::Other;
  if (RecordKind(settings.kind, &kind) &&
      LookForRecord(services_.disk, settings.hostFolder, kind, settings.dirname, to, record,
                    &problem) == RecordLookup::Found) {
    return true;
  }
  (void)services_.ui.ShowMessageBox(
      UninstallBox(texts::kUninstallNoRecord, MessageBoxIcon::Warning));
  RecordNotInstalled("no record");
  return false;
}

bool Application::AskToUninstall() {
  // Nothing is asked, and nothing closed, for an add-on that no installer
  // of ours recorded: there is nothing it could remove. The record is read
  // again under the lock before anything is removed.
  InstallRecord record;
  if (!FindRecord(noLog_, &record)) return false;
  MessageBoxRequest question = UninstallBox(
      texts::kOpeningBracket + settings.title + texts::kUninstallQuestion, MessageBoxIcon::Question);
  question.buttons = MessageBoxButtons::YesNo;
  question.question = Question::Uninstall;
  if (AskAndRecord(services_.ui, log(), question, "uninstall") != MessageBoxResult::Yes) {
    RecordNotInstalled("cancelled");
    return false;
  }
  return true;
}

void Application::RunUninstall() {
  // Recovery may have undone what the record named: it is read again.
  InstallRecord record;
  if (!FindRecord(log(), &record)) return;
  Installer installer(settings, services_.resources, services_.ui, services_.disk, &log());
  std::vector<std::string> kept;
  std::string detail;
  if (!installer.RemoveAddon(record, &kept, &detail)) {
    exitCode_ = kExitFailed;
    (void)services_.ui.ShowMessageBox(UninstallBox(
        settings.title + texts::kUninstallFailed + detail, MessageBoxIcon::Warning));
    return;
  }
  exitCode_ = kExitInstalled;
  std::string text = texts::kOpeningBracket + settings.title + texts::kUninstallCompleted;
  // The files that stay are named, a few of them; the folder that holds them
  // stays with them, and the user's own files in it.
  const std::string addonFolder =
      RemoveTrailingChar(settings.destinationRoot + settings.dirname, '\\');
  if (!kept.empty() || platform::PathExists(addonFolder)) {
    text += std::string("\n") + texts::kUninstallKept;
    constexpr size_t kShown = 10;
    if (kept.empty()) kept.push_back(addonFolder);
    for (size_t i = 0; i < kept.size() && i < kShown; ++i) {
      // Appended piece by piece: a literal put before a temporary makes GCC 12
      // at -O3 warn of an overlap that cannot be.
      text.push_back('\n');
      text += platform::DisplayPath(kept[i]);
    }
    if (kept.size() > kShown) {
      text += std::string("\n") + texts::kUninstallKeptMoreStart +
              std::to_string(kept.size() - kShown) + texts::kUninstallKeptMoreEnd;
    }
  }
  if (settings.hostWasRunning) text += std::string("\n") + texts::kStartingHost;
  (void)services_.ui.ShowMessageBox(UninstallBox(text, MessageBoxIcon::Information));
  if (settings.hostWasRunning) StartHostAgain();
}

void Application::RunInstallDialog() {
  Installer installer(settings, services_.resources, services_.ui, services_.disk, &log());
  bool installed = false, tried = false;
  int code = services_.ui.RunInstallDialog(settings, [&](std::string* failureDetail,
                                                         InstallProgress& progress) {
    tried = true;
    installed = installer.InstallFromResource(kArchiveResource, failureDetail, &progress);
    return installed;
  });
  // The installer records the outcome of an installation that began.
  if (!tried) RecordNotInstalled("cancelled");
  if (installed) {
    exitCode_ = kExitInstalled;
  } else if (code == kDialogFailed) {
    exitCode_ = kExitFailed;
  }
  if (code == kDialogFinished && settings.hostWasRunning) StartHostAgain();
}

void Application::StartHostAgain() {
  // Both mutexes are given up first, so that the host's own check for a
  // running copy finds them free.
  hostMutex_.reset();
  installLock_.reset();
  // A host that does not start is not reported: the installation is done,
  // and the user starts the host as usual.
  (void)services_.processes.StartProgram(settings.hostFolder + platform::HostProgramName());
}

void Application::RecordNotInstalled(std::string_view reason) {
  log().Record(OutcomeEvent(uninstall ? Outcome::NotRemoved(reason) : Outcome::NotInstalled(reason),
                            settings.setAsideJournal));
}

bool Application::FindHostFolder() {
  std::string value;
  // A host folder may be as long as any path the platform takes: a shorter
  // limit would tell the user of a host in a deep folder that it is missing.
  if (!services_.registry.ReadUserValue(kRegistryKey, kRegistryValue, platform::LongestPath(),
                                        &value)) {
    hostProblem_ = "not registered";
    return false;
  }
  value = value.substr(0, value.find('\0'));
  // An empty or relative folder would put the add-on below the root of the
  // file system or wherever the installer was started: no host is known.
  if (!platform::IsAbsolutePath(value)) {
    hostProblem_ = "not absolute";
    return false;
  }
  // The value names the folder as the platform does. On Linux a backslash
  // there is a character of a name, which the program's paths would take for
  // a separator: "ho\st" would receive the add-on in "ho/st".
  std::string folder;
  if (!platform::FaithfulProgramPath(platform::LocalEscapedToUtf8(value), &folder)) {
    hostProblem_ = "backslash in a name";
    return false;
  }
  // A host that was removed without its setting, or a setting that names a
  // file, is no host, and the user is told so rather than that the journal's
  // folder is missing. What cannot be told here is left to the installation,
  // which names its own cause.
  switch (platform::FolderStatusOf(folder)) {
    case platform::FolderStatus::Missing:
      hostProblem_ = "missing";
      return false;
    case platform::FolderStatus::NotAFolder:
      hostProblem_ = "not a folder";
      return false;
    case platform::FolderStatus::Folder:
    case platform::FolderStatus::Unknown:
      break;
  }
  settings.destinationRoot = folder;
  settings.hostFolder = AddTrailingChar(folder, '\\');
  return true;
}

bool Application::CloseRunningHost() {
  auto anotherInstallation = [&](std::string_view which) {
    stop_ = StartupStop::AnotherInstaller;
    log().Record(LockEvent("another installation", which));
    return false;
  };
  bool existed = false;
  installLock_ = services_.mutexes.Create(kInstallLockName, &existed);
  if (existed) return anotherInstallation("user");

  existed = false;
  if (installLock_) hostMutex_ = services_.mutexes.Create(kHostMutexName, &existed);
  // The user's lock keeps out the user's own installers only, and a host
  // folder may be shared by accounts that share no user lock. So the folder
  // carries a lock of its own, a file in it that every account reaches, held
  // from here to the end: what start-up recovery finds there afterwards was
  // left by an installer that is no longer running. It is taken before the
  // host is asked to close, so that a second installer closes nothing.
  auto folderLock = platform::FolderLockResult::Unavailable;
  if (installLock_ && hostMutex_) {
    hostFolderLock_ =
        services_.mutexes.LockFolder(settings.hostFolder, kHostFolderLockName, &folderLock);
  }
  if (folderLock == platform::FolderLockResult::Held) return anotherInstallation("host folder");
  const char* missing = !installLock_      ? "user"
                        : !hostMutex_      ? "host"
                        : !hostFolderLock_ ? "host folder"
                                           : nullptr;
  log().Record(missing == nullptr ? LockEvent("taken", {}) : LockEvent("unavailable", missing));
  // Without the locks neither another installation nor a running host could
  // be seen, so the installer does not go on blind.
  if (missing != nullptr) {
    // OK is its only answer.
    (void)services_.ui.ShowMessageBox(WarningFor(settings.kind, texts::kLockUnavailable));
    stop_ = StartupStop::LockUnavailable;
    return false;
  }
  settings.hostWasRunning = false;
  LogEvent closing(RecordEvent::HostClose);
  if (!existed) {
    log().Record(closing.Flag("running", false));
    return true;
  }

  settings.hostWasRunning = true;
  closing.Flag("running", true);
  MessageBoxRequest question;
  question.text = texts::kHostRunningQuestion;
  question.caption = MessageCaptionForKind(settings.kind);
  question.buttons = MessageBoxButtons::YesNo;
  question.icon = MessageBoxIcon::Question;
  question.question = Question::CloseHost;
  if (AskAndRecord(services_.ui, log(), question, "close host") != MessageBoxResult::Yes) {
    stop_ = StartupStop::HostKept;
    log().Record(closing.Word("answer", "no").Flag("closed", false));
    return false;
  }
  closing.Word("answer", "yes");

  auto wait = [&] { return hostMutex_ && IsSignalled(hostMutex_->Wait(closeWaitMilliseconds)); };
  auto closed = [&](bool closed, int requests) {
    log().Record(closing.Flag("closed", closed).Number("closeRequests", requests));
    return closed;
  };
  if (wait()) return closed(true, 0);
  for (int pass = 1;; ++pass) {
    services_.windows.EnumerateTopLevelWindows(
        [&](platform::WindowHandle window) { return CloseHostWindow(window, 0); });
    if (pass > maxClosePasses) {
      stop_ = StartupStop::HostNotClosed;
      return closed(false, pass);
    }
    if (wait()) return closed(true, pass);
  }
}

bool Application::CloseHostWindow(platform::WindowHandle window, intptr_t /*parameter*/) {
  if (services_.windows.GetProperty(window, kHostWindowProperty) == 1) {
    services_.windows.SendCloseMessage(window);
    return false;
  }
  return true;
}

}  // namespace tovik
