// The tests' own folders (tests/support/test_folder.h), which every area's
// tests stand on.
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tovik::test {
namespace {

namespace fs = std::filesystem;

// A second folder of one test was the first one again, emptied under it.
TEST(TestFolderTest, TwoFoldersOfOneTestAreApart) {
  TestFolder first("platform");
  TestFolder second("platform", "second");
  EXPECT_NE(first.path(), second.path());
  std::ofstream(first.path() / "kept") << "x";
  TestFolder third("platform", "third");
  EXPECT_TRUE(fs::exists(first.path() / "kept"));
  EXPECT_EQ(first.Names(), std::vector<std::string>{"kept"});
  EXPECT_EQ(first.Native("a/b"), first.path() / "a" / "b");
}

// A folder made while no test runs, for a whole suite, crashed: it asked for
// the running test's name.
class TestFolderOfASuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { suiteFolder_ = new TestFolder("platform"); }
  static void TearDownTestSuite() {
    delete suiteFolder_;
    suiteFolder_ = nullptr;
  }
  static TestFolder* suiteFolder_;
};
TestFolder* TestFolderOfASuite::suiteFolder_ = nullptr;

TEST_F(TestFolderOfASuite, IsNamedAfterTheSuiteAndApartFromTheTests) {
  ASSERT_NE(suiteFolder_, nullptr);
  EXPECT_EQ(suiteFolder_->path().filename(), "TestFolderOfASuite");
  EXPECT_TRUE(fs::is_directory(suiteFolder_->path()));
  TestFolder own("platform");
  EXPECT_NE(own.path(), suiteFolder_->path());
}

}  // namespace
}  // namespace tovik::test
