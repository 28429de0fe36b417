// Stand-ins for the world around the installer: resources in memory, a view
// that answers from a script, windows and processes that only record.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/user_interface.h"
#include "platform/host_windows.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "ui/dialog_view.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace tovik::testing {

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
        dialog.EndDialog(kDialogCancelled);
      }
    }
    lastCaption = dialog.caption;
    return dialog.endCode();
  }
  void RefreshInstallDialog(const CInstallDlg& dialog) override {
    shown.push_back({dialog.caption, dialog.headingText, dialog.mainText, dialog.footerLine,
                     dialog.buttonCaption});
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
  };

  std::deque<MessageBoxResult> answers;
  std::deque<Action> actions;
  std::vector<MessageBoxRequest> boxes;
  std::vector<Shown> shown;
  std::string lastCaption;
  std::string lastFooter;
  int installDialogs = 0;
  int hostMissingDialogs = 0;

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

// Holds the host's mutex as a running host does, from a thread of its own
// until it is destroyed: a mutex of Windows belongs to the thread that took
// it, which may take it again at once, so the test's own thread must not.
class FakeHost {
 public:
  FakeHost() {
    thread_ = std::thread([this] {
      bool existed = false;
      auto mutex = platform::CreateNamedMutex("OstraDesktopSystem", &existed);
      std::unique_lock<std::mutex> lock(guard_);
      held_ = mutex != nullptr && !existed;
      started_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return ending_; });
    });
    std::unique_lock<std::mutex> lock(guard_);
    changed_.wait(lock, [this] { return started_; });
  }
  ~FakeHost() {
    {
      std::lock_guard<std::mutex> lock(guard_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // True when the mutex was made and no one else had it.
  bool held() const { return held_; }

 private:
  std::mutex guard_;
  std::condition_variable changed_;
  bool started_ = false;
  bool ending_ = false;
  bool held_ = false;
  std::thread thread_;
};

}  // namespace tovik::testing
