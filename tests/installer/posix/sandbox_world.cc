// The sandbox's user world on POSIX systems: the XDG folders and TMPDIR in
// the environment, and the host's entry as a file of the configuration folder.
#include <stdlib.h>

#include <optional>

#include "tests/installer/sandbox.h"

namespace tovik::testing {

namespace {

// Sets the variable and returns what puts its old value back.
std::function<void()> SetVariable(const char* name, const fs::path& value) {
  std::optional<std::string> old;
  if (const char* current = getenv(name)) old = current;
  setenv(name, value.c_str(), 1);
  return [name, old] {
    if (old) {
      setenv(name, old->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
}

}  // namespace

UserWorld::UserWorld(const fs::path& root) : root_(root) {
  undo_.push_back(SetVariable("XDG_CONFIG_HOME", root / "config"));
  undo_.push_back(SetVariable("XDG_RUNTIME_DIR", root / "runtime"));
  undo_.push_back(SetVariable("TMPDIR", root / "tmp"));
}

UserWorld::~UserWorld() {
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
}

void UserWorld::RegisterHost(const std::string& value) {
  fs::create_directories(root_ / "config" / "TOVIK");
  std::ofstream out(root_ / "config" / "TOVIK" / "path", std::ios::binary | std::ios::trunc);
  out << value;
}

}  // namespace tovik::testing
