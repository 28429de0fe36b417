// A test of the file layer, in a folder of its own named in the program's
// form (local code page, backslashes).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_folder.h"

namespace tovik::test {

class FileTest : public ::testing::Test {
 protected:
  TestFolder folder_{"platform"};
  const std::filesystem::path native_ = folder_.path();
  const std::string root_ = folder_.Program();  // program form, backslashes
};

}  // namespace tovik::test
