// The sandbox's user world on POSIX systems: the XDG folders and TMPDIR in
// the environment.
#include "tests/app/sandbox.h"

namespace tovik::test {

UserWorld::UserWorld(const fs::path& root) : root_(root) {
  SetVariable("XDG_CONFIG_HOME", root / "config");
  SetVariable("XDG_RUNTIME_DIR", root / "runtime");
  SetVariable("TMPDIR", root / "tmp");
}

}  // namespace tovik::test
