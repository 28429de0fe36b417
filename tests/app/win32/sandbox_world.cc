// The sandbox's user world on Windows: TMP and TEMP in the environment, where
// GetTempPathW looks first.
#include "tests/app/sandbox.h"

namespace tovik::test {

UserWorld::UserWorld(const fs::path& root) : root_(root) {
  SetVariable("TMP", root / "tmp");
  SetVariable("TEMP", root / "tmp");
}

}  // namespace tovik::test
