#include "platform/host_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

namespace tovik::platform {
namespace {

// X errors arrive for windows that vanish between a listing and a question
// about them. Xlib's default handler ends the process, so each operation runs
// under a handler that only counts them; the handler before it (a toolkit's,
// perhaps) is put back afterwards.
int errorCount = 0;

int CountError(Display*, XErrorEvent*) {
  ++errorCount;
  return 0;
}

class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    errorCount = 0;
    previous_ = XSetErrorHandler(CountError);
  }
  ~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  bool failed() const { return errorCount != 0; }

 private:
  Display* display_;
  XErrorHandler previous_;
};

// Frames of a window manager are searched this deep for the client window.
constexpr int kFrameDepth = 4;
// A bound on the windows looked at in one pass, against a hostile tree.
constexpr size_t kMaxWindows = 10000;

class NoWindows : public WindowSystem {
 public:
  void EnumerateTopLevelWindows(const std::function<bool(WindowHandle)>&) override {}
  intptr_t GetProperty(WindowHandle, const std::string&) override { return 0; }
  void SendCloseMessage(WindowHandle) override {}
};

class XWindowSystem : public WindowSystem {
 public:
  explicit XWindowSystem(Display* display) : display_(display) {}
  ~XWindowSystem() override { XCloseDisplay(display_); }

  void EnumerateTopLevelWindows(const std::function<bool(WindowHandle)>& visit) override {
    for (Window window : TopLevelWindows()) {
      if (!visit(window)) return;
    }
  }

  intptr_t GetProperty(WindowHandle window, const std::string& name) override {
    ErrorTrap trap(display_);
    Atom atom = XInternAtom(display_, name.c_str(), True);
    // An atom that does not exist yet names a property no window has.
    if (atom == None) return 0;
    long value = 0;
    return ReadCardinal(static_cast<Window>(window), atom, &value) ? value : 0;
  }

  void SendCloseMessage(WindowHandle window) override {
    ErrorTrap trap(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, static_cast<Window>(window), False, NoEventMask, &event);
    // The trap's XSync waits until the server has handled the request.
  }

 private:
  bool ReadCardinal(Window window, Atom property, long* value) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display_, window, property, 0, 1, False, XA_CARDINAL, &type,
                                    &format, &count, &after, &data);
    bool ok =
        status == Success && type == XA_CARDINAL && format == 32 && count >= 1 && data != nullptr;
    // Xlib hands 32-bit items out as longs.
    if (ok) *value = reinterpret_cast<long*>(data)[0];
    if (data != nullptr) XFree(data);
    return ok;
  }

  bool HasProperty(Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display_, window, property, 0, 0, False, AnyPropertyType, &type,
                                    &format, &count, &after, &data);
    if (data != nullptr) XFree(data);
    return status == Success && type != None;
  }

  std::vector<Window> Children(Window window) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display_, window, &root, &parent, &children, &count) != 0 &&
        children != nullptr) {
      // The server lists children from the bottom of the stack up; the
      // topmost window comes first here, as a window list goes.
      result.assign(children, children + count);
      std::reverse(result.begin(), result.end());
    }
    if (children != nullptr) XFree(children);
    return result;
  }

  // The client window inside a window-manager frame: the frame itself when it
  // is a client, else the nearest descendant that a client's marks
  // (WM_STATE, or the host's own property) show to be one.
  Window ClientOf(Window frame, const std::vector<Atom>& marks, size_t* budget) {
    std::deque<std::pair<Window, int>> queue{{frame, 0}};
    while (!queue.empty() && *budget > 0) {
      auto [window, depth] = queue.front();
      queue.pop_front();
      --*budget;
      for (Atom mark : marks) {
        if (mark != None && HasProperty(window, mark)) return window;
      }
      if (depth < kFrameDepth) {
        for (Window child : Children(window)) queue.emplace_back(child, depth + 1);
      }
    }
    return frame;
  }

  std::vector<Window> TopLevelWindows() {
    ErrorTrap trap(display_);
    Window root = DefaultRootWindow(display_);
    std::vector<Atom> marks = {XInternAtom(display_, "WM_STATE", True),
                               XInternAtom(display_, "OstraDesktopSystem", True)};
    std::vector<Window> result;
    std::set<Window> seen;
    size_t budget = kMaxWindows;
    for (Window child : Children(root)) {
      Window client = ClientOf(child, marks, &budget);
      if (seen.insert(client).second) result.push_back(client);
    }
    // A window manager's own list names clients that live deeper, below a
    // virtual root for instance.
    Atom clientList = XInternAtom(display_, "_NET_CLIENT_LIST", True);
    if (clientList != None) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, root, clientList, 0, kMaxWindows, False, XA_WINDOW, &type,
                             &format, &count, &after, &data) == Success &&
          type == XA_WINDOW && format == 32 && data != nullptr) {
        auto* windows = reinterpret_cast<unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
          if (seen.insert(windows[i]).second) result.push_back(windows[i]);
        }
      }
      if (data != nullptr) XFree(data);
    }
    return result;
  }

  Display* display_;
};

// Connects to the display when a window is first asked for: most runs never
// look for the host's windows, and a connection made at start would delay
// the first dialog.
class LazyWindowSystem : public WindowSystem {
 public:
  void EnumerateTopLevelWindows(const std::function<bool(WindowHandle)>& visit) override {
    Real().EnumerateTopLevelWindows(visit);
  }
  intptr_t GetProperty(WindowHandle window, const std::string& name) override {
    return Real().GetProperty(window, name);
  }
  void SendCloseMessage(WindowHandle window) override { Real().SendCloseMessage(window); }

 private:
  WindowSystem& Real() {
    if (!real_) {
      Display* display = XOpenDisplay(nullptr);
      if (display == nullptr) {
        real_ = std::make_unique<NoWindows>();
      } else {
        real_ = std::make_unique<XWindowSystem>(display);
      }
    }
    return *real_;
  }

  std::unique_ptr<WindowSystem> real_;
};

}  // namespace

std::unique_ptr<WindowSystem> OpenWindowSystem() { return std::make_unique<LazyWindowSystem>(); }

}  // namespace tovik::platform
