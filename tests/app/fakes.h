// Stand-ins for the world around the installer: resources, mutexes and the
// registry in memory, a view that answers from a script, windows and
// processes that only record.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/user_interface.h"
#include "platform/host_windows.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "ui/dialog_view.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace tovik::test {

// The settings of an installer whose host folder is hostFolder (a native
// path), as start-up fills them for kind.
inline InstallSettings SettingsFor(const std::string& hostFolder, const std::string& kind,
                                   const std::string& title, const std::string& dirname,
                                   const std::string& listName) {
  InstallSettings settings;
  settings.kind = kind;
  settings.title = title;
  settings.dirname = dirname;
  settings.listName = listName;
  settings.hostFolder = hostFolder + "\\";
  settings.destinationRoot = settings.hostFolder + (kind == "SS" ? "ss\\" : "gadget\\");
  return settings;
}

class FakeResources : public platform::ResourceSource {
 public:
  void Add(const std::string& type, uint16_t number, uint16_t language, std::string bytes) {
    resources[{type, number, language}] = std::move(bytes);
  }
  bool FindResource(const std::string& type, uint16_t number, uint16_t language,
                    std::string* bytes) const override {
    for (const auto& [key, value] : resources) {
      const auto& [t, n, l] = key;
      if (t == type && n == number && (l == language || language == platform::kLanguageNeutral)) {
        *bytes = value;
        return true;
      }
    }
    return false;
  }
  bool LocateResource(const std::string&, uint16_t, uint16_t,
                      platform::ResourcePlace* found) const override {
    if (!place) return false;
    *found = *place;
    return true;
  }
  bool ContentsIntact() const override { return intact; }
  bool LoadString(uint16_t number, std::string* text) const override {
    auto it = strings.find(number);
    if (it == strings.end()) return false;
    *text = it->second;
    return true;
  }
  bool LoadSetting(const std::string& name, std::string* value) const override {
    auto it = settings.find(name);
    if (it == settings.end()) return false;
    *value = it->second;
    return true;
  }

  std::map<std::tuple<std::string, uint16_t, uint16_t>, std::string> resources;
  // Where every resource is said to lie; none by default, which makes the
  // installer copy the archive.
  std::optional<platform::ResourcePlace> place;
  bool intact = true;
  std::map<uint16_t, std::string> strings;
  std::map<std::string, std::string> settings;
};

// What the user does in a dialog, in turn; the script's end cancels.
enum class Action { PressButton, Cancel, ClickLink, PressEnter };

class ScriptedView : public DialogView {
 public:
  MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) override {
    boxes.push_back(request);
    if (answers.empty()) {
      return request.buttons == MessageBoxButtons::Ok ? MessageBoxResult::Ok : MessageBoxResult::No;
    }
    MessageBoxResult answer = answers.front();
    answers.pop_front();
    return answer;
  }

  int RunInstallDialog(CInstallDlg& dialog) override {
    ++installDialogs;
    dialog.OnInitDialog();
    while (!dialog.ended()) {
      Action action = NextAction();
      if (action == Action::PressButton || action == Action::PressEnter) {
        dialog.OnCommand(CInstallDlg::kInstallButtonId);
      } else {
        dialog.OnCancel();
      }
    }
    lastCaption = dialog.caption;
    return dialog.endCode();
  }
  void RefreshInstallDialog(const CInstallDlg& dialog) override {
    shown.push_back({dialog.caption, dialog.headingText, dialog.mainText, dialog.footerLine,
                     dialog.buttonCaption, dialog.working});
  }
  // Between the installation's files: whatever the script does meanwhile.
  void KeepAnswering(CInstallDlg& dialog) override {
    ++answered;
    if (meanwhile) meanwhile(dialog, answered);
  }

  int RunHostMissingDialog(CGoTovikDlg& dialog) override {
    ++hostMissingDialogs;
    dialog.OnInitDialog();
    while (!dialog.ended()) {
      Action action = NextAction();
      if (action == Action::ClickLink) {
        dialog.OnCommand(CGoTovikDlg::kLinkId);
      } else if (action == Action::PressEnter) {
        dialog.OnCommand(CGoTovikDlg::kCloseButtonId);
      } else {
        dialog.EndDialog(kDialogCancelled);
      }
    }
    lastCaption = dialog.caption;
    lastFooter = dialog.footerLine;
    return dialog.endCode();
  }
  void RefreshHostMissingDialog(const CGoTovikDlg&) override {}

  struct Shown {
    std::string caption, heading, mainText, footer, button;
    bool working = false;
  };

  std::deque<MessageBoxResult> answers;
  std::deque<Action> actions;
  std::vector<MessageBoxRequest> boxes;
  std::vector<Shown> shown;
  std::string lastCaption;
  std::string lastFooter;
  int installDialogs = 0;
  int hostMissingDialogs = 0;
  // Run at the nth call of KeepAnswering (counted from 1).
  std::function<void(CInstallDlg&, int n)> meanwhile;
  int answered = 0;

 private:
  Action NextAction() {
    if (actions.empty()) return Action::Cancel;
    Action action = actions.front();
    actions.pop_front();
    return action;
  }
};

class FakeWindows : public platform::WindowSystem {
 public:
  void EnumerateTopLevelWindows(const std::function<bool(platform::WindowHandle)>& visit) override {
    ++passes;
    for (const auto& [window, property] : windows) {
      if (!visit(window)) break;
    }
  }
  intptr_t GetProperty(platform::WindowHandle window, const std::string& name) override {
    if (name != "OstraDesktopSystem") return 0;
    auto it = windows.find(window);
    return it == windows.end() ? 0 : it->second;
  }
  void SendCloseMessage(platform::WindowHandle window) override {
    closed.push_back(window);
    if (onClose) onClose();
  }

  std::map<platform::WindowHandle, intptr_t> windows;
  std::vector<platform::WindowHandle> closed;
  std::function<void()> onClose;
  int passes = 0;
};

class FakeProcesses : public platform::ProcessStarter {
 public:
  bool StartProgram(const std::string& program) override {
    started.push_back(program);
    if (onStart) onStart();
    return true;
  }
  bool OpenAddress(const std::string& address) override {
    opened.push_back(address);
    return true;
  }
  std::vector<std::string> started;
  std::vector<std::string> opened;
  std::function<void()> onStart;
};

// Named mutexes and folder locks in memory, shared only by the users of one
// factory. A folder lock goes by the path of its file (folder + name).
// Another process's hold is played with Hold, Release and Abandon; a mutex or
// lock named in unavailable cannot be made.
class FakeMutexes : public platform::MutexFactory {
 public:
  FakeMutexes() : state_(std::make_shared<State>()) {}

  std::unique_ptr<platform::FolderLock> LockFolder(const std::string& folder,
                                                   const std::string& name,
                                                   platform::FolderLockResult* result) override {
    const std::string path = folder + name;
    created.push_back(path);
    *result = platform::FolderLockResult::Unavailable;
    if (unavailable.count(path) != 0) return nullptr;
    if (InUse(path)) {
      *result = platform::FolderLockResult::Held;
      return nullptr;
    }
    *result = platform::FolderLockResult::Taken;
    return std::make_unique<Lock>(state_, path);
  }

  std::unique_ptr<platform::NamedMutex> Create(const std::string& name,
                                               bool* alreadyExisted) override {
    created.push_back(name);
    if (unavailable.count(name) != 0) return nullptr;
    Entry& entry = state_->entries[name];
    bool existed = entry.heldOutside || entry.abandoned || entry.handles > 0;
    if (alreadyExisted != nullptr) *alreadyExisted = existed;
    ++entry.handles;
    auto mutex = std::make_unique<Mutex>(state_, name);
    if (!existed) mutex->Own();
    return mutex;
  }

  // Another process takes the mutex (as a running host or installer does).
  void Hold(const std::string& name) { state_->entries[name].heldOutside = true; }
  // It gives the mutex up: the next wait gets it.
  void Release(const std::string& name) { state_->entries[name].heldOutside = false; }
  // It ends holding the mutex: the next wait gets it, abandoned.
  void Abandon(const std::string& name) {
    Entry& entry = state_->entries[name];
    if (entry.heldOutside) entry.abandoned = true;
    entry.heldOutside = false;
  }
  // True when anyone holds the mutex or has it open.
  bool InUse(const std::string& name) const {
    auto it = state_->entries.find(name);
    return it != state_->entries.end() &&
           (it->second.heldOutside || it->second.abandoned || it->second.handles > 0);
  }

  std::set<std::string> unavailable;
  std::vector<std::string> created;  // every name asked for, in turn

 private:
  struct Entry {
    bool heldOutside = false;
    bool abandoned = false;
    bool ownedInside = false;
    int handles = 0;
  };
  struct State {
    std::map<std::string, Entry> entries;
  };

  class Lock : public platform::FolderLock {
   public:
    Lock(std::shared_ptr<State> state, std::string path)
        : state_(std::move(state)), path_(std::move(path)) {
      ++state_->entries[path_].handles;
    }
    ~Lock() override { --state_->entries[path_].handles; }

   private:
    std::shared_ptr<State> state_;
    std::string path_;
  };

  class Mutex : public platform::NamedMutex {
   public:
    Mutex(std::shared_ptr<State> state, std::string name)
        : state_(std::move(state)), name_(std::move(name)) {}
    ~Mutex() override {
      Release();
      --entry().handles;
    }
    platform::WaitResult Wait(int /*milliseconds*/) override {
      if (owned_) return platform::WaitResult::Signalled;
      Entry& e = entry();
      if (e.heldOutside || e.ownedInside) return platform::WaitResult::TimedOut;
      bool abandoned = e.abandoned;
      e.abandoned = false;
      Own();
      return abandoned ? platform::WaitResult::Abandoned : platform::WaitResult::Signalled;
    }
    void Release() override {
      if (owned_) entry().ownedInside = false;
      owned_ = false;
    }
    void Own() {
      owned_ = true;
      entry().ownedInside = true;
    }

   private:
    Entry& entry() { return state_->entries[name_]; }
    std::shared_ptr<State> state_;
    std::string name_;
    bool owned_ = false;
  };

  std::shared_ptr<State> state_;
};

// The current user's registry in memory. Values are kept as the real reader
// gives them: bytes in the local code page.
class FakeRegistry : public platform::RegistryReader {
 public:
  bool ReadUserValue(const std::string& key, const std::string& name, size_t maxBytes,
                     std::string* value) const override {
    auto it = values.find({key, name});
    if (it == values.end() || it->second.size() + 1 > maxBytes) return false;
    *value = it->second.substr(0, it->second.find('\0'));
    return true;
  }

  std::map<std::pair<std::string, std::string>, std::string> values;
};

}  // namespace tovik::test
