// tovik: a stand-in for the host program, for the tests and the demo. Copied
// into a host folder, it behaves towards the installer as the host does:
//
// - it holds the host's mutex "OstraDesktopSystem" while it runs; when another
//   process holds it already, the start is refused (single instance). The
//   unit tests name another mutex in TOVIK_TEST_HOST_MUTEX, so that they meet
//   neither a real installer nor a real host (the installer has no such
//   variable: it always meets the real host);
// - each start appends one line to "starts.log" in its own folder, once the
//   mutex is taken and the window is up: "<pid> started", or "<pid> busy" for
//   a refused start;
// - with a display, it shows a top-level window carrying the property
//   "OstraDesktopSystem" (CARDINAL, value 1) and ends on WM_DELETE_WINDOW;
//   every close request appends "<pid> closed" or "<pid> ignored" to
//   "closes.log", and requests are ignored while a file "ignore-close" exists
//   in its folder;
// - with or without a display, it ends when a file "quit" appears in its
//   folder (and removes it), or when it is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/named_mutex.h"

namespace {

std::string OwnFolder() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

void AppendLine(const std::string& file, const std::string& text) {
  if (FILE* f = std::fopen(file.c_str(), "a")) {
    std::fprintf(f, "%ld %s\n", static_cast<long>(getpid()), text.c_str());
    std::fclose(f);
  }
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool QuitRequested(const std::string& folder) {
  if (!Exists(folder + "/quit")) return false;
  unlink((folder + "/quit").c_str());
  return true;
}

int RunWithoutDisplay(const std::string& folder) {
  AppendLine(folder + "/starts.log", "started");
  while (!QuitRequested(folder)) usleep(50 * 1000);
  return 0;
}

int RunWindow(Display* display, const std::string& folder) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 80, 0, 0,
                                      WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, window, "TOVIK");
  Atom hostProperty = XInternAtom(display, "OstraDesktopSystem", False);
  long one = 1;
  XChangeProperty(display, window, hostProperty, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&one), 1);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  XMapWindow(display, window);
  XSync(display, False);
  AppendLine(folder + "/starts.log", "started");

  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  while (true) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != ClientMessage || event.xclient.message_type != protocols ||
          static_cast<Atom>(event.xclient.data.l[0]) != deleteWindow) {
        continue;
      }
      if (Exists(folder + "/ignore-close")) {
        AppendLine(folder + "/closes.log", "ignored");
        continue;
      }
      AppendLine(folder + "/closes.log", "closed");
      XDestroyWindow(display, window);
      XCloseDisplay(display);
      return 0;
    }
    if (QuitRequested(folder)) break;
    poll(&connection, 1, 50);
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}

std::string MutexName() {
  const char* name = std::getenv("TOVIK_TEST_HOST_MUTEX");
  return name != nullptr && *name != '\0' ? name : "OstraDesktopSystem";
}

}  // namespace

int main() {
  std::string folder = OwnFolder();
  bool alreadyExisted = false;
  auto mutex = tovik::platform::CreateNamedMutex(MutexName(), &alreadyExisted);
  if (mutex == nullptr || alreadyExisted) {
    AppendLine(folder + "/starts.log", "busy");
    return 3;
  }
  Display* display = XOpenDisplay(nullptr);
  return display == nullptr ? RunWithoutDisplay(folder) : RunWindow(display, folder);
}
