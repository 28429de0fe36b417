// Small X11 helper for the GUI tests: what the pointer shows where, and a
// window manager's close request.
//
//   x_probe root-arrow              gives the root window the arrow cursor
//   x_probe font-cursor SHAPE       the fingerprint of X font cursor SHAPE (e.g. hand2)
//   x_probe cursor-at X Y [X Y ...] moves the pointer to each point (screen
//                                   coordinates) and prints the fingerprint of
//                                   the cursor shown there, one a line
//   x_probe close WINDOW            sends WINDOW the close request (WM_DELETE_WINDOW)
//
// A fingerprint is the cursor's name when it has one, then a hash of its
// size, hot spot and pixels.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct ShapeName {
  const char* name;
  unsigned shape;
};
constexpr ShapeName kShapes[] = {{"left_ptr", XC_left_ptr}, {"hand2", XC_hand2},
                                 {"hand1", XC_hand1},       {"xterm", XC_xterm},
                                 {"watch", XC_watch},       {"X_cursor", XC_X_cursor}};

std::string Fingerprint(Display* display) {
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (image == nullptr) return "none";
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash ^= (value >> (8 * i)) & 0xFF;
      hash *= 1099511628211ull;
    }
  };
  mix(image->width);
  mix(image->height);
  mix(image->xhot);
  mix(image->yhot);
  for (size_t i = 0; i < static_cast<size_t>(image->width) * image->height; ++i) {
    mix(image->pixels[i] & 0xFFFFFFFFu);
  }
  char text[128];
  std::snprintf(text, sizeof text, "%s:%016llx",
                image->name != nullptr && image->name[0] != '\0' ? image->name : "-",
                static_cast<unsigned long long>(hash));
  XFree(image);
  return text;
}

void MoveTo(Display* display, int x, int y) {
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XSync(display, False);
}

int FontCursor(Display* display, const char* shapeName) {
  const ShapeName* shape = nullptr;
  for (const ShapeName& candidate : kShapes) {
    if (std::strcmp(candidate.name, shapeName) == 0) shape = &candidate;
  }
  if (shape == nullptr) {
    std::fprintf(stderr, "x_probe: unknown cursor shape %s\n", shapeName);
    return 2;
  }
  // A small window of our own with that cursor, above everything else, and
  // the pointer inside it.
  Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = StructureNotifyMask;
  attributes.cursor = XCreateFontCursor(display, shape->shape);
  Window window =
      XCreateWindow(display, root, 0, 0, 8, 8, 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWEventMask | CWCursor, &attributes);
  XMapRaised(display, window);
  XEvent event;
  do {
    XNextEvent(display, &event);
  } while (event.type != MapNotify);
  MoveTo(display, 3, 3);
  std::printf("%s\n", Fingerprint(display).c_str());
  XDestroyWindow(display, window);
  XFreeCursor(display, attributes.cursor);
  XSync(display, False);
  return 0;
}

int Close(Display* display, const char* windowText) {
  Window window = std::strtoul(windowText, nullptr, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: x_probe root-arrow | font-cursor SHAPE | cursor-at X Y ... | close WINDOW\n",
               stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("x_probe: cannot open the display\n", stderr);
    return 1;
  }
  int eventBase = 0;
  int errorBase = 0;
  if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
    std::fputs("x_probe: the display has no XFIXES\n", stderr);
    return 1;
  }
  const std::string command = argv[1];
  int status = 0;
  if (command == "root-arrow") {
    Cursor arrow = XCreateFontCursor(display, XC_left_ptr);
    XDefineCursor(display, DefaultRootWindow(display), arrow);
    XFreeCursor(display, arrow);
    XSync(display, False);
  } else if (command == "font-cursor" && argc == 3) {
    status = FontCursor(display, argv[2]);
  } else if (command == "cursor-at" && argc >= 4 && argc % 2 == 0) {
    for (int i = 2; i + 1 < argc; i += 2) {
      MoveTo(display, std::atoi(argv[i]), std::atoi(argv[i + 1]));
      std::printf("%s\n", Fingerprint(display).c_str());
    }
  } else if (command == "close" && argc == 3) {
    status = Close(display, argv[2]);
  } else {
    std::fputs("x_probe: bad arguments\n", stderr);
    status = 2;
  }
  XCloseDisplay(display);
  return status;
}
