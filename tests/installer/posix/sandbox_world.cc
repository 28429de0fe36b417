// The sandbox's user world on POSIX systems: the XDG folders and TMPDIR in
// the environment, and the host's entry as a file of the configuration folder.
#include <fstream>

#include "tests/installer/sandbox.h"

namespace tovik::testing {

UserWorld::UserWorld(const fs::path& root) : root_(root) {
  SetVariable("XDG_CONFIG_HOME", root / "config");
  SetVariable("XDG_RUNTIME_DIR", root / "runtime");
  SetVariable("TMPDIR", root / "tmp");
}

void UserWorld::RegisterHost(const std::string& value) {
  fs::create_directories(root_ / "config" / "TOVIK");
  std::ofstream out(root_ / "config" / "TOVIK" / "path", std::ios::binary | std::ios::trunc);
  out << value;
}

}  // namespace tovik::testing
