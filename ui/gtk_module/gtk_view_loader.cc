#include "ui/gtk_module/gtk_view_loader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/gtk_module/gtk_module.h"

// The module's bytes, placed in this program by the build
// (embedded_module.cc, generated).
extern "C" const unsigned char tovik_gtk_module_begin[];
extern "C" const unsigned char tovik_gtk_module_end[];

namespace tovik {

namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The module in a file that lives in memory only and has no name in any
// folder: nothing is left behind, whatever ends the program. -1 when the
// system gives no such file.
int ModuleInMemoryFile() {
  // Asked for as executable: where the system makes such files
  // non-executable by default (vm.memfd_noexec), the module could not be
  // mapped. Kernels before 6.3 know no such flag and refuse it (EINVAL).
  constexpr unsigned kExecutable = 0x0010U;  // MFD_EXEC
  int fd = memfd_create("tovik-gtk-view", MFD_CLOEXEC | kExecutable);
  if (fd < 0 && errno == EINVAL) fd = memfd_create("tovik-gtk-view", MFD_CLOEXEC);
  if (fd < 0) return -1;
  const unsigned char* next = tovik_gtk_module_begin;
  while (next < tovik_gtk_module_end) {
    ssize_t written = write(fd, next, static_cast<size_t>(tovik_gtk_module_end - next));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      close(fd);
      return -1;
    }
    next += written;
  }
  return fd;
}

// Why the windows cannot be shown, once on stderr: the installation goes on
// in the terminal.
void ReportNotLoaded(const std::string& cause) {
  std::fprintf(
      stderr,
      "tovik-setup: the windows cannot be shown (%s): the installation goes on in the terminal\n",
      cause.c_str());
}

}  // namespace

std::unique_ptr<DialogView> LoadGtkView(const platform::ResourceSource& resources) {
  // Decided before anything is loaded: without a display GTK could open
  // none, so it is not loaded at all.
  if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY")) return nullptr;
  int fd = ModuleInMemoryFile();
  if (fd < 0) {
    ReportNotLoaded("no file in memory for the window code");
    return nullptr;
  }
  // Loaded through the descriptor's name, while it is open. Lazy binding,
  // as GTK programs are linked; the libraries under GTK go into the global
  // scope as they would for a program linked with them, for the modules
  // that GTK itself loads. The module is never unloaded: GTK cannot be.
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  close(fd);
  if (module == nullptr) {
    const char* cause = dlerror();
    ReportNotLoaded(cause != nullptr ? cause : "the window code does not load");
    return nullptr;
  }
  auto make = reinterpret_cast<MakeGtkViewEntry>(dlsym(module, kMakeGtkViewEntryName));
  if (make == nullptr) {
    ReportNotLoaded(std::string("no ") + kMakeGtkViewEntryName + " in the window code");
    return nullptr;
  }
  return std::unique_ptr<DialogView>(make(&resources));
}

}  // namespace tovik
