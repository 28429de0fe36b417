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
#include <vector>

#include "platform/environment.h"
#include "platform/file.h"
#include "tests/support/utf8_path.h"

namespace tovik::test {

class TestFolder {
 public:
  // Makes <build tree>/<area>-test-tmp/<run>/<suite>.<test>, emptied; a
  // test that needs a second folder gives it a part name, which is added.
  // Made while no test runs (a suite's SetUpTestSuite), it is the suite's:
  // <suite>.
  explicit TestFolder(const std::string& area, const std::string& part = {}) {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    const ::testing::TestInfo* info = unit->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : std::string(unit->current_test_suite()->name());
    if (!part.empty()) name += "." + part;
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
  // The native path of name (UTF-8, with "/" between folders) in this folder.
  std::filesystem::path Native(const std::string& name) const { return path_ / Utf8Path(name); }
  // The program's form of the folder's path (local code page, backslashes),
  // or of name's path in it.
  std::string Program() const { return platform::ProgramPath(path_.string()); }
  std::string Program(const std::string& name) const {
    return platform::ProgramPath(Native(name).string());
  }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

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

}  // namespace tovik::test
