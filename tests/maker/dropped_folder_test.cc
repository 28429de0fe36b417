// What a folder dropped on tovik-mkinstaller makes: names, descriptor or
// title, and the bare installer, decided from the folder and its place.
#include "maker/dropped_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs_path.h"
#include "tests/support/test_folder.h"
#include "tests/support/utf8_path.h"

namespace tovik::maker {
namespace {

namespace fs = std::filesystem;
using platform::NativeOf;

class DroppedFolderTest : public ::testing::Test {
 protected:
  DroppedFolderTest() : root_(folder_.path()) {
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "add-ons");
  }
  std::string Self() const { return NativeOf(root_ / "bin" / "tovik-mkinstaller.exe"); }
  std::string Stub() const { return NativeOf(root_ / "bin" / "tovik-setup.exe"); }

  test::TestFolder folder_{"maker"};
  fs::path root_;
};

// A folder in add-ons/, named in UTF-8, dropped as it is written (a separator
// at the end, or none), with or without descriptor.xml beside it.
TEST_F(DroppedFolderTest, NamesTheInstallerBesideTheFolderAndTakesTheDescriptorBeside) {
  struct Case {
    const char* what;
    const char* name;
    bool trailingSeparator;
    bool descriptorBeside;
  };
  const Case cases[] = {
      {"descriptor beside", "Clock", false, true},
      {"no descriptor: the folder's name is the title", "Clock", false, false},
      {"a separator at the end", "Clock", true, false},
      {"a Japanese name", "ミニ時計", false, false},
      {"a Japanese name with a descriptor", "ミニ時計", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path addOns = root_ / "add-ons";
    const fs::path folder = addOns / test::Utf8Path(c.name);
    fs::create_directories(folder);
    fs::remove(addOns / "descriptor.xml");
    if (c.descriptorBeside) std::ofstream(addOns / "descriptor.xml") << "<exegadget/>";
    std::string dropped = NativeOf(folder);
    if (c.trailingSeparator) dropped += static_cast<char>(fs::path::preferred_separator);

    InstallerRequest request;
    std::string error;
    ASSERT_TRUE(DroppedFolderRequest(dropped, Self(), &request, &error)) << error;
    EXPECT_EQ(request.source, NativeOf(folder));
    EXPECT_EQ(request.output, NativeOf(addOns / test::Utf8Path(std::string(c.name) + "-setup.exe")));
    EXPECT_EQ(request.stub, Stub());
    if (c.descriptorBeside) {
      EXPECT_EQ(request.descriptor, NativeOf(addOns / "descriptor.xml"));
      EXPECT_FALSE(request.title);
    } else {
      EXPECT_EQ(request.title, std::string(c.name));
      EXPECT_FALSE(request.descriptor);
    }
    // Everything else as the command line leaves it.
    EXPECT_EQ(request.kind, "gadget");
    EXPECT_FALSE(request.dirname || request.guid || request.listName || request.pictures);
  }
}

// A folder right below a drive's root (the first folder of this test's own
// path, which exists on every system) gets its installer in the root.
TEST_F(DroppedFolderTest, FolderAtTheRootGetsItsInstallerInTheRoot) {
  const fs::path absolute = fs::absolute(root_);
  const fs::path top = absolute.root_path() / *absolute.relative_path().begin();
  InstallerRequest request;
  std::string error;
  ASSERT_TRUE(DroppedFolderRequest(NativeOf(top), Self(), &request, &error)) << error;
  EXPECT_EQ(request.output,
            NativeOf(absolute.root_path() / test::Utf8Path(NativeOf(top.filename()) + "-setup.exe")));
  EXPECT_EQ(request.source, NativeOf(top));
}

// What is no add-on's folder is refused with its name, before anything is made.
TEST_F(DroppedFolderTest, RefusesWhatIsNoNamedFolder) {
  std::ofstream(root_ / "add-ons" / "Clock.tvk") << "an archive";
  struct Case {
    const char* what;
    std::string dropped;
    std::string self;
    const char* because;
  };
  const Case cases[] = {
      {"a file instead of a folder", NativeOf(root_ / "add-ons" / "Clock.tvk"), Self(),
       "not a folder"},
      {"nothing there", NativeOf(root_ / "add-ons" / "gone"), Self(), "not a folder"},
      {"an empty name, which would be the current folder", "", Self(), "empty name"},
      {"a drive's root", NativeOf(fs::absolute(root_).root_path()), Self(), "root"},
      {"this program's path unknown", NativeOf(root_ / "add-ons"), "", "own path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallerRequest request;
    std::string error;
    EXPECT_FALSE(DroppedFolderRequest(c.dropped, c.self, &request, &error));
    EXPECT_NE(error.find(c.because), std::string::npos) << error;
    if (!c.self.empty()) {
      EXPECT_NE(error.find(c.dropped), std::string::npos) << error;
    }
  }
}

// A descriptor.xml that is no file is still the author's descriptor, so that
// the maker names it, rather than an installer made quietly with a title.
TEST_F(DroppedFolderTest, DescriptorThatIsNoFileIsStillTaken) {
  fs::create_directories(root_ / "add-ons" / "Clock");
  fs::create_directories(root_ / "add-ons" / "descriptor.xml");
  InstallerRequest request;
  std::string error;
  ASSERT_TRUE(DroppedFolderRequest(NativeOf(root_ / "add-ons" / "Clock"), Self(), &request, &error));
  EXPECT_EQ(request.descriptor, NativeOf(root_ / "add-ons" / "descriptor.xml"));
}

}  // namespace
}  // namespace tovik::maker
