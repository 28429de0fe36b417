// Top-level windows of the desktop, their properties and the close message.
// On Linux: X11 client windows (window-manager frames searched too), a
// property as a 32-bit CARDINAL, the close as WM_DELETE_WINDOW; without a
// display there are no windows. On Windows: EnumWindows, GetPropA and
// SendMessageA(WM_CLOSE, 0, 0); a WindowHandle is the HWND.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tovik::platform {

using WindowHandle = uint64_t;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Calls visit for each top-level window until it returns false.
  virtual void EnumerateTopLevelWindows(const std::function<bool(WindowHandle)>& visit) = 0;
  // The window's property name, 0 when it has none (as GetPropA answers).
  virtual intptr_t GetProperty(WindowHandle window, const std::string& name) = 0;
  // Asks the window to close and returns when the request has been delivered.
  virtual void SendCloseMessage(WindowHandle window) = 0;
};

// The real window system of this session.
std::unique_ptr<WindowSystem> OpenWindowSystem();

}  // namespace tovik::platform
