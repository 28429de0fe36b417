// Our side of the list benchmark: the installer's one change to the host's
// list, as the installer makes it.
//   list_bench LIST NAME
#include <cstdio>

#include "platform/disk.h"
#include "platform/file.h"
#include "store/register_gadget.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: list_bench LIST NAME\n");
    return 2;
  }
  tovik::platform::RealDisk disk;
  if (!tovik::RegisterGadget(disk, tovik::platform::ProgramPath(argv[1]), argv[2])) {
    std::fprintf(stderr, "list_bench: %s could not be registered in %s\n", argv[2], argv[1]);
    return 1;
  }
  return 0;
}
