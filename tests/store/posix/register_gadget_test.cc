// The list's file meets a memory limit: a thing of POSIX.
#include "store/register_gadget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/unregister_gadget.h"
#include "tests/store/store_test_util.h"

namespace tovik {
namespace {

// Every registration writes through the real disk.
platform::RealDisk disk;

namespace fs = std::filesystem;
using test::TestFolder;
using test::WriteBytes;

// Registers clock in the list at path in a process that may map only 1 GiB,
// and ends it with 0 when that failed (and threw nothing); the same for
// taking clock out of the list, which must tell why.
void RegisterWithLittleMemory(const std::string& path) {
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = rlim_t{1} << 30;
  setrlimit(RLIMIT_AS, &limit);
  std::exit(RegisterGadget(disk, path, "clock") ? 1 : 0);
}
void UnregisterWithLittleMemory(const std::string& path) {
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = rlim_t{1} << 30;
  setrlimit(RLIMIT_AS, &limit);
  bool wasListed = true;
  platform::FileProblem problem = platform::FileProblem::Other;
  const bool done = UnregisterGadget(disk, path, "clock", &wasListed, &problem);
  std::exit(!done && !wasListed && problem == platform::FileProblem::TooLarge ? 0 : 1);
}
// The list was read into one buffer of its whole length, and an allocation
// that failed threw std::bad_alloc out of a function that throws nothing,
// ending the installer.
TEST(RegisterGadget, ListTooLongForTheMemoryFailsWithoutThrowing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  TestFolder folder{"store"};
  // Sparse: 3 GiB that take no room on the disk, more than the child below may map.
  WriteBytes(folder.Native("engadget.xml"), "");
  fs::resize_file(folder.Native("engadget.xml"), uint64_t{3} << 30);
  const std::string path = folder.Program("engadget.xml");
  EXPECT_EXIT(RegisterWithLittleMemory(path), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(UnregisterWithLittleMemory(path), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(fs::file_size(folder.Native("engadget.xml")), uint64_t{3} << 30);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"engadget.xml"});
}

}  // namespace
}  // namespace tovik
