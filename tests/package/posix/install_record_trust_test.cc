// A record is taken only from a regular file of the user's own that no one
// else may change: links, shared modes, second names and sizes no
// installation writes are refused before a byte is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "package/install_record.h"
#include "platform/disk.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_folder.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;

TEST(InstallRecordTrust, RefusesEveryRecordThatMayNotBeOurs) {
  test::TestFolder temp("package");
  const fs::path folder = temp.path() / ".tovik-installed";
  const fs::path path = folder / "gadget-Clock.xml";
  // Moved in whole: assigning the literals makes GCC 12 at -O3 warn of an
  // overlap that cannot be.
  InstallRecord record;
  record.dirname = std::string("Clock");
  record.guid = std::string(1, 'g');
  const std::string bytes = WriteInstallRecord(record);
  platform::RealDisk disk;
  auto load = [&](std::string* why) {
    InstallRecord read;
    platform::FileProblem problem = platform::FileProblem::Other;
    return LoadInstallRecord(disk, temp.Program() + "\\", AddonKind::Gadget, "Clock", &read, why,
                             &problem);
  };
  auto fresh = [&] {
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(test::WriteBytes(path, bytes));
    ::chmod(path.c_str(), 0644);
  };
  std::string why;
  fresh();
  ASSERT_EQ(load(&why), RecordLookup::Found) << why;

  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a link to a record",
       [&] {
         ASSERT_TRUE(test::WriteBytes(temp.path() / "elsewhere.xml", bytes));
         fs::remove(path);
         fs::create_symlink(temp.path() / "elsewhere.xml", path);
       }},
      {"the records' folder a link",
       [&] {
         fs::rename(folder, temp.path() / "real");
         fs::create_directory_symlink(temp.path() / "real", folder);
       }},
      {"writable by others", [&] { ::chmod(path.c_str(), 0666); }},
      {"a second name", [&] { fs::create_hard_link(path, temp.path() / "second.xml"); }},
      {"a FIFO",
       [&] {
         fs::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       }},
      {"larger than any record", [&] { fs::resize_file(path, kLargestRecord + 1); }},
  };
  for (const auto& c : cases) {
    fresh();
    fs::remove(temp.path() / "second.xml");
    fs::remove(temp.path() / "real" / "gadget-Clock.xml");
    fs::remove(temp.path() / "real");
    c.make();
    why.clear();
    EXPECT_EQ(load(&why), RecordLookup::Refused) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tovik
