// A folder of the running test's own in the build tree, named after the test:
// every process that runs the test finds the same one, so that the child of a
// death test, which Windows starts afresh and runs the test again in, works
// in its parent's folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace tovik::testing {

class TestFolder {
 public:
  // Makes <build tree>/<area>-test-tmp/<suite>.<test>, emptied.
  explicit TestFolder(const std::string& area) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    // Absolute, so that the program takes it for a full path on every platform.
    path_ = std::filesystem::absolute(TOVIK_BINARY_DIR) / (area + "-test-tmp") / name;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tovik::testing
