// Environment variables set for one test's length, so that nothing of the
// real user is read or written; with the test's own folder and whole-file
// I/O (tests/support/).
#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_folder.h"

namespace tovik::test {

// Sets (or, with nullopt, unsets) a variable and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value)
      : name_(name), old_(platform::GetEnvironmentValue(name)) {
    platform::SetEnvironmentValue(name_, value);
  }
  ~ScopedEnv() { platform::SetEnvironmentValue(name_, old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace tovik::test
