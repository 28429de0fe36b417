// Start-up: the whole life of the installer process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/install_log.h"
#include "app/install_settings.h"
#include "app/user_interface.h"
#include "package/gadget_descriptor.h"
#include "package/install_record.h"
#include "platform/disk.h"
#include "platform/host_windows.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "resources/resource_ids.h"

namespace tovik {

inline constexpr uint16_t kDescriptorResource = TOVIK_BIN_DESCRIPTOR;
inline constexpr char kInstallLockName[] = "TovikGadgetLOCKMutex";
// The lock file in the host folder, which installers of every account share.
inline constexpr char kHostFolderLockName[] = ".tovik-install.lock";
inline constexpr char kHostMutexName[] = "OstraDesktopSystem";
inline constexpr char kHostWindowProperty[] = "OstraDesktopSystem";
inline constexpr char kDownloadPageSetting[] = "downloadPageAddress";

// Exit status of the installer, for scripts.
inline constexpr int kExitInstalled = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNothingInstalled = 2;

// Where start-up ended before the installer dialog, for a front end that
// reports it without a window; None when the dialog ran.
enum class StartupStop {
  None,
  DamagedResources,  // the descriptor is missing, or the contents failed their check: the box ran
  NoHost,            // no host registered: the host-missing dialog ran
  AnotherInstaller,  // the installation lock or the host folder's lock is held
  LockUnavailable,   // a mutex or the host folder's lock could not be made (reported)
  HostKept,          // the user would not have the host closed
  HostNotClosed,     // the host was still running after every close request
  JournalKept,       // an earlier installer's journal stays in the way (reported)
};

// The carried add-on's descriptor (TOVIK_BIN_DESCRIPTOR), stored in Japanese and found
// with the neutral language. False when it is missing or damaged.
[[nodiscard]] bool ReadCarriedDescriptor(const platform::ResourceSource& resources,
                                         GadgetDescriptor* descriptor);

// What start-up needs of the world around it; each can be faked in tests.
struct HostServices {
  const platform::ResourceSource& resources;
  UserInterface& ui;
  platform::WindowSystem& windows;
  platform::ProcessStarter& processes;
  platform::MutexFactory& mutexes;
  const platform::RegistryReader& registry;
  platform::Disk& disk;
  // The record of the installation; none is kept without one.
  InstallLog* log = nullptr;
};

class Application {
 public:
  explicit Application(HostServices services) : services_(services) {}

  // Runs the installer from its start to its end; always false, so that the
  // program ends afterwards. The result tells nothing (the outcome is
  // exitCode()), so callers may drop it.
  bool InitInstance();
  // True when the host's folder was read from the registry and is a folder
  // (or cannot be told not to be one); else why not is kept for the record.
  [[nodiscard]] bool FindHostFolder();
  // True when the installer may go on: no host running, or it has closed.
  [[nodiscard]] bool CloseRunningHost();
  // One window of a close pass: closes it and stops the pass when it is the host's.
  [[nodiscard]] bool CloseHostWindow(platform::WindowHandle window, intptr_t parameter);

  // kExitInstalled, kExitFailed or kExitNothingInstalled after InitInstance.
  [[nodiscard]] int exitCode() const { return exitCode_; }
  StartupStop stop() const { return stop_; }

  InstallSettings settings;
  GadgetDescriptor descriptor;
  // The first event of the record, with what only the caller knows (the
  // program, its version, how it was started: StartEvent); InitInstance
  // completes it with the add-on's title, folder and kind and records it first.
  LogEvent startEvent{RecordEvent::Start};
  // With dialogs the installer's contents are checked whole before anything
  // is shown (ContentsIntact), so that a damaged installer says so before it
  // asks anything; a silent run leaves the check beside the installation.
  bool checkContentsFirst = false;
  // The wait for the host after each close request, and how many requests follow the first wait.
  int closeWaitMilliseconds = 500;
  // Removes the add-on that this installer carries instead of installing it.
  bool uninstall = false;
  int maxClosePasses = 10;

 private:
  void RunInstallDialog();
  // The removal: the question before the host is closed (false when the
  // user declined, or there is nothing to remove), and the removal itself.
  [[nodiscard]] bool AskToUninstall();
  void RunUninstall();
  MessageBoxRequest UninstallBox(std::string text, MessageBoxIcon icon) const;
  // The add-on's record, its finding told to `to`; without one the user is
  // told that there is nothing to remove, and false.
  [[nodiscard]] bool FindRecord(InstallLog& to, InstallRecord* record);
  void StartHostAgain();
  // The outcome of a run that installed nothing, for the reason given.
  void RecordNotInstalled(std::string_view reason);
  InstallLog& log() { return services_.log != nullptr ? *services_.log : noLog_; }

  HostServices services_;
  std::unique_ptr<platform::NamedMutex> installLock_;
  std::unique_ptr<platform::NamedMutex> hostMutex_;
  std::unique_ptr<platform::FolderLock> hostFolderLock_;
  int exitCode_ = kExitNothingInstalled;
  StartupStop stop_ = StartupStop::None;
  // Why FindHostFolder found no host, in the record's words.
  std::string_view hostProblem_;
  InstallLog noLog_;
};

}  // namespace tovik
