// A folder of the running test's own in the build tree, named after the run
// and the test: every process of one run finds the same one, so that the
// child of a death test, which Windows starts afresh and runs the test again
// in, works in its parent's folder; two runs of one test program at once each
// work in their own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "platform/environment.h"

namespace tovik::testing {

class TestFolder {
 public:
  // Makes <build tree>/<area>-test-tmp/<run>/<suite>.<test>, emptied.
  explicit TestFolder(const std::string& area) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    // Absolute, so that the program takes it for a full path on every platform.
    path_ = std::filesystem::absolute(TOVIK_BINARY_DIR) / (area + "-test-tmp") / RunName() / name;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
    std::filesystem::remove(path_.parent_path(), ec);  // when no other test of the run has one
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  // The run's name, chosen by its first process and inherited by the
  // processes it starts through the environment.
  static std::string RunName() {
    constexpr char kVariable[] = "TOVIK_TEST_RUN";
    if (std::optional<std::string> name = platform::GetEnvironmentValue(kVariable)) return *name;
    std::string name = "run-" + std::to_string(std::random_device()());
    platform::SetEnvironmentValue(kVariable, name);
    return name;
  }

  std::filesystem::path path_;
};

}  // namespace tovik::testing
