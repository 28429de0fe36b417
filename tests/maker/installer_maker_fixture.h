// The fixture of the maker's tests: a stub and an add-on in a folder of the
// test's own, and the installer's place in out/.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bundle/resource_bundle.h"
#include "maker/installer_maker.h"
#include "tests/maker/maker_test_util.h"

namespace tovik::test {

class InstallerMakerTest : public ::testing::Test {
 protected:
  InstallerMakerTest() : root_(folder_.path()) {
    test::MakeAddOnAndStub(root_);
    std::filesystem::create_directories(root_ / "out");
  }

  maker::InstallerRequest Spec(const std::string& source) const {
    maker::InstallerRequest request;
    request.source = source;
    request.stub = (root_ / "stub").string();
    request.output = Output();
    return request;
  }
  std::string Output() const { return (root_ / "out" / "setup").string(); }
  // Writes the installer of the stub with bundle; its bytes, or the error.
  std::string WriteWith(const bundle::ResourceBundle& bundle) const {
    std::string error;
    if (!maker::WriteInstaller(Output(), (root_ / "stub").string(), bundle, &error)) {
      return "error: " + error;
    }
    return ReadBytes(Output());
  }
  std::vector<std::string> OutFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "out")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TestFolder folder_{"maker"};
  std::filesystem::path root_;
};

}  // namespace tovik::test
