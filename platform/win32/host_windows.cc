/*
 * Lists top-level windows, reads their properties and asks them to close through Win32, carrying
 * each HWND as an integer WindowHandle.
 */
#include "platform/host_windows.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tovik::platform {
namespace {

struct Visit {
  const std::function<bool(WindowHandle)>* visit;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM parameter) {
  const auto* visit = reinterpret_cast<const Visit*>(parameter);
  // FALSE ends the enumeration, so a visitor that returns false sees no further windows.
  return (*visit->visit)(static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(window))) ? TRUE
                                                                                         : FALSE;
}

HWND Hwnd(WindowHandle window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }

class Win32WindowSystem : public WindowSystem {
 public:
  void EnumerateTopLevelWindows(const std::function<bool(WindowHandle)>& visit) override {
    // EnumWindows makes its callbacks before it returns, so this local and the caller's function
    // outlive each use of the pointer passed as LPARAM.
    Visit state{&visit};
    EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&state));
  }

  intptr_t GetProperty(WindowHandle window, const std::string& name) override {
    // GetPropW gives null for a property that is not set, so 0 means either absent or stored as 0.
    return reinterpret_cast<intptr_t>(GetPropW(Hwnd(window), win32::Wide(name).c_str()));
  }

  // Synchronous, as the host expects: the call returns once the host's
  // window procedure has handled the message.
  void SendCloseMessage(WindowHandle window) override {
    SendMessageW(Hwnd(window), WM_CLOSE, 0, 0);
  }
};

}  // namespace

std::unique_ptr<WindowSystem> OpenWindowSystem() { return std::make_unique<Win32WindowSystem>(); }

}  // namespace tovik::platform
