// The fixture of the tests that run tovik-mkinstaller as the program it is:
// an add-on and a bare installer in a folder of the test's own, and the
// installer's place in out/.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "maker/pe_image.h"
#include "tests/maker/maker_test_util.h"
#include "tests/platform/platform_test_util.h"

extern char** environ;

namespace tovik::test {

struct Result {
  int status = -1;
  std::string errors;
};

class MkInstallerTest : public ::testing::Test {
 protected:
  MkInstallerTest() : root_(folder_.path()) { MakeAddOnAndStub(root_); }

  Result Run(std::vector<std::string> args) {
    std::string program = std::string(TOVIK_BINARY_DIR) + "/tools/tovik-mkinstaller";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string errors = (root_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    Result result;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.errors = ReadBytes(errors);
    return result;
  }

  // The common arguments around the add-on source.
  std::vector<std::string> Args(const std::string& source, std::vector<std::string> more) {
    std::vector<std::string> args = {source, "--stub", (root_ / "stub").string(), "-o", Output()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  std::string Output() const { return (root_ / "out" / "setup").string(); }

  // The Windows program at path (Output() by default) with its resources;
  // an empty image, and a failure, when it is none.
  static maker::PeImage ReadImage(const std::string& path) {
    maker::PeImage image;
    std::string error;
    EXPECT_TRUE(image.Read(ReadBytes(path), &error)) << path << ": " << error;
    return image;
  }
  maker::PeImage OutputImage() const { return ReadImage(Output()); }
  // The first bytes of the pack archive that a Windows installer carries
  // ("AP"); "<none>" without one.
  static std::string ArchiveMagic(const maker::PeImage& image) {
    const maker::PeResource* archive =
        image.Find(maker::PeId::Name("BIN"), maker::PeId::Number(151), 1041);
    return archive == nullptr ? "<none>" : archive->data.substr(0, 2);
  }

  TestFolder folder_{"mkinstaller"};
  std::filesystem::path root_;
};

}  // namespace tovik::test
