// Preloaded into the installer by tests/gui/gtk_loading.sh: a system that
// gives no in-memory files (memfd_create fails as on a kernel without it),
// so that the GTK view's module cannot be loaded.
#define _GNU_SOURCE
#include <errno.h>
#include <sys/mman.h>

int memfd_create(const char* name, unsigned int flags) {
  (void)name;
  (void)flags;
  errno = ENOSYS;
  return -1;
}
