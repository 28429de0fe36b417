// tovik-mkinstaller, run as the program it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bundle/resource_bundle.h"
#include "maker/installer_maker.h"
#include "maker/pe_image.h"
#include "package/gadget_descriptor.h"
#include "package/pack_writer.h"
#include "platform/file.h"
#include "tests/maker/maker_test_util.h"
#include "tests/maker/pe_test_util.h"
#include "tests/mkinstaller/mkinstaller_fixture.h"
#include "tests/platform/platform_test_util.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using bundle::ResourceBundle;
using test::BundleData;
using test::MkInstallerTest;
using test::ReadBytes;
using test::Result;
using test::WriteBytes;

TEST_F(MkInstallerTest, MakesAnInstallerFromAFolderAndFields) {
  fs::create_directories(root_ / "out");
  Result r = Run(Args((root_ / "MyGadget").string(), {"--title", test::kTitleUtf8}));
  ASSERT_EQ(r.status, 0) << r.errors;

  std::string installer = ReadBytes(Output());
  EXPECT_EQ(installer.substr(0, test::kBareProgram.size()), test::kBareProgram);
  EXPECT_NE(fs::status(Output()).permissions() & fs::perms::owner_exec, fs::perms::none);
  ResourceBundle bundle;
  uint64_t programSize = 0;
  ASSERT_TRUE(bundle.ReadFromFile(Output(), &programSize));
  EXPECT_EQ(programSize, test::kBareProgram.size());

  EXPECT_EQ(BundleData(bundle, "STRING", 128), "\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC");  // ダミー
  EXPECT_EQ(BundleData(bundle, "STRING", 129).substr(0, 15),
            "\xE3\x82\xAC\xE3\x82\xB8\xE3\x82\xA7\xE3\x83\x83\xE3\x83\x88");  // ガジェット
  EXPECT_NE(BundleData(bundle, "STRING", 130), "<none>");
  EXPECT_EQ(BundleData(bundle, "STRING", 131), "GADGET");
  EXPECT_EQ(BundleData(bundle, "STRING", 132), "MyGadget");
  EXPECT_EQ(BundleData(bundle, "BIN", 151).substr(0, 2), "AP");
  const bundle::BundleEntry* page =
      bundle.FindNamed("SETTING", "downloadPageAddress", platform::kLanguageNeutral);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->data, "https://tovik.example/download/");

  // The descriptor is found with the neutral language, as the installer asks.
  const bundle::BundleEntry* entry = bundle.Find("BIN", 154, platform::kLanguageNeutral);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->language, platform::kLanguageJapanese);
  GadgetDescriptor descriptor;
  ASSERT_TRUE(descriptor.Parse(entry->data.data(), static_cast<unsigned>(entry->data.size())));
  EXPECT_EQ(descriptor.title, test::kTitleSjis);
  EXPECT_EQ(descriptor.dirname, "MyGadget");
  EXPECT_EQ(descriptor.gadgetname, "MyGadget");
  EXPECT_TRUE(std::regex_match(
      descriptor.guid,
      std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")));

  // An installer given as the bare program has its bundle replaced, not stacked.
  fs::copy_file(Output(), root_ / "stub", fs::copy_options::overwrite_existing);
  r = Run(Args((root_ / "MyGadget").string(),
               {"--title", "T & <b>", "--kind", "SS", "--list-name", "x", "--download-page",
                "https://example.org/", "--guid", "{3f2a9c61-7b4e-4d0a-9e5b-1c8d2f6a0b47}"}));
  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_TRUE(bundle.ReadFromFile(Output(), &programSize));
  EXPECT_EQ(programSize, test::kBareProgram.size());
  EXPECT_EQ(BundleData(bundle, "STRING", 131), "SS");
  EXPECT_EQ(BundleData(bundle, "STRING", 132), "x");
  entry = bundle.Find("BIN", 154, platform::kLanguageNeutral);
  ASSERT_TRUE(descriptor.Parse(entry->data.data(), static_cast<unsigned>(entry->data.size())));
  EXPECT_EQ(descriptor.title, "T & <b>");
  EXPECT_EQ(descriptor.guid, "{3F2A9C61-7B4E-4D0A-9E5B-1C8D2F6A0B47}");
}

// --user-file is the one option that may be given more than once: each
// pattern is kept, in its order.
TEST_F(MkInstallerTest, TheVersionAndEverySettingsFileReachTheDescriptor) {
  fs::create_directories(root_ / "out");
  Result r =
      Run(Args((root_ / "MyGadget").string(), {"--title", "t", "--addon-version", "1.10",
                                               "--user-file", "a.ini", "--user-file=skins/*.xml"}));
  ASSERT_EQ(r.status, 0) << r.errors;
  ResourceBundle bundle;
  ASSERT_TRUE(bundle.ReadFromFile(Output()));
  const std::string carried = BundleData(bundle, "BIN", 154);
  GadgetDescriptor descriptor;
  ASSERT_TRUE(descriptor.Parse(carried.data(), static_cast<unsigned>(carried.size())));
  EXPECT_EQ(descriptor.version, "1.10");
  EXPECT_EQ(descriptor.userfiles, (std::vector<std::string>{"a.ini", "skins/*.xml"}));

  r = Run(Args((root_ / "MyGadget").string(), {"--title", "t", "--user-file", "../a.ini"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors.rfind("tovik-mkinstaller: --user-file: \"../a.ini\" is not a pattern", 0), 0u)
      << r.errors;
  EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1);
}

TEST_F(MkInstallerTest, OptionsTakeTheUsualFormsAndDoubleDashEndsThem) {
  fs::create_directories(root_ / "out");
  fs::create_directories(root_ / "-G");
  WriteBytes(root_ / "-G" / "gadget.xml", "<gadget/>");
  // Covers a long option joined to its value by =, a short option with its value attached, and the
  // source after the options.
  Result r = Run({"--title=T", "--stub=" + (root_ / "stub").string(), "-o" + Output(), "--",
                  (root_ / "-G").string()});
  ASSERT_EQ(r.status, 0) << r.errors;
  ResourceBundle bundle;
  ASSERT_TRUE(bundle.ReadFromFile(Output()));
  // The default list name is the last part of the source path, kept with its leading dash.
  EXPECT_EQ(BundleData(bundle, "STRING", 132), "-G");
  // The help wins over a wrong option wherever it stands.
  EXPECT_EQ(Run({"--frob", "--help"}).status, 0);
}

// The refusals themselves are tested on the library (tests/maker); here, that
// they reach the user as one line and an exit status.
TEST_F(MkInstallerTest, RefusalsAndWrongUseEndWithOneLineAndAStatus) {
  fs::create_directories(root_ / "out");
  const std::string gadget = (root_ / "MyGadget").string();
  // Status 1 stands for a request that is understood but refused, status 2 for a command line that
  // is wrong in itself.
  Result r = Run(Args(gadget, {"--title", "t", "--kind", "theme"}));
  EXPECT_EQ(r.status, 1);
  // Comparing the whole output also proves that there is a single line.
  EXPECT_EQ(r.errors, "tovik-mkinstaller: unknown kind \"theme\" (gadget or ss)\n");
  EXPECT_FALSE(fs::exists(Output()));

  // Wrong use of the command line is a usage error.
  EXPECT_EQ(Run({gadget, "--title", "t"}).status, 2);  // no -o
  EXPECT_EQ(Run(Args(gadget, {})).status, 2);          // no descriptor
  EXPECT_EQ(Run(Args(gadget, {"--title", "t", "--descriptor", "d.xml"})).status, 2);
  EXPECT_EQ(Run(Args(gadget, {"--title", "t", "--colour", "red"})).status, 2);
  // Counts everything in out/, so a temporary file left under another name would fail the test
  // too.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "out"), fs::directory_iterator()), 0);
}

// A Windows stub gets the add-on as PE resources; --windows looks for the
// Windows program beside the tool (absent from this tree) and does not go
// with --stub.
TEST_F(MkInstallerTest, MakesAWindowsInstallerFromAWindowsStub) {
  fs::create_directories(root_ / "out");
  test::WriteBytes(root_ / "stub.exe",
                   test::MakePeFixture(test::PeFixtureOf(test::PeStubResources(), "overlay")));
  const std::string gadget = (root_ / "MyGadget").string();
  Result r =
      Run({gadget, "--title", "Clock", "--stub", (root_ / "stub.exe").string(), "-o", Output()});
  ASSERT_EQ(r.status, 0) << r.errors;
  maker::PeImage image = OutputImage();
  // The stub already carries a BIN 151 in language 1041 that begins with "ol" (from "old
  // archive"), so "AP" shows that it was replaced.
  EXPECT_EQ(ArchiveMagic(image), "AP");
  // Windows keeps strings in blocks of 16, numbered from 1: string 131, the kind, is in block 131
  // / 16 + 1 = 9, which holds 128 to 143.
  const maker::PeResource* strings =
      image.Find(maker::PeId::Number(maker::kPeTypeString), maker::PeId::Number(9), 1041);
  ASSERT_NE(strings, nullptr);
  // The kind as UTF-16LE. The length of 12 is needed because the literal contains zero bytes, at
  // the first of which a plain conversion would stop.
  EXPECT_NE(strings->data.find(std::string("G\0A\0D\0G\0E\0T\0", 12)), std::string::npos);
  // Dialog 102 comes from the stub and must still be there after the add-on's resources are put
  // in.
  EXPECT_NE(image.Find(maker::PeId::Number(5), maker::PeId::Number(102), 1041), nullptr);

  r = Run({gadget, "--title", "Clock", "--windows", "-o", Output()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("tovik-setup.exe: no such file or folder"), std::string::npos)
      << r.errors;
  // Args adds --stub, which clashes with --windows: wrong use, status 2, where the missing program
  // above was a failure with status 1.
  r = Run(Args(gadget, {"--title", "Clock", "--windows"}));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("--windows picks the bare installer"), std::string::npos) << r.errors;
}

// A stub whose resource tree lists one resource twice is refused with one
// line, and no installer is made.
TEST_F(MkInstallerTest, AStubThatListsOneResourceTwiceIsRefused) {
  fs::create_directories(root_ / "out");
  // Both name entries get the number 9 under type 6 and language 1041, so the two paths through
  // the tree end in the same type, name and language.
  test::WriteBytes(root_ / "stub.exe",
                   test::MakePeFixture(test::PeTree(test::PeTreeOfTwoNames(9, 9))));
  const std::string gadget = (root_ / "MyGadget").string();
  Result r =
      Run({gadget, "--title", "Clock", "--stub", (root_ / "stub.exe").string(), "-o", Output()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("damaged resource section (one type, name and language listed twice)"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
  EXPECT_FALSE(fs::exists(Output()));
}

// -o naming an input replaced it by the installer, exit 0: the descriptor
// (and the add-on's GUID with it), the stub or a link to it, the source
// archive, a picture; and -o inside the folder being packed made the
// installer there. Each is refused with one line naming both, and nothing
// changes, an older installer included.
TEST_F(MkInstallerTest, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  const fs::path gadget = root_ / "MyGadget";
  PackWriter writer;
  std::string error;
  ASSERT_TRUE(writer.AddTree(platform::ProgramPath(gadget.string()), "MyGadget", &error)) << error;
  ASSERT_TRUE(writer.Write(platform::ProgramPath((root_ / "MyGadget.pack").string()), &error));
  WriteBytes(root_ / "desc.xml", maker::DescriptorText("{3F2A9C61-7B4E-4D0A-9E5B-1C8D2F6A0B47}",
                                                       "MyGadget", "t", "MyGadget"));
  fs::create_directories(root_ / "pictures");
  WriteBytes(root_ / "pictures" / "bitmap140.bmp", "BM a picture");
  fs::create_symlink("stub", root_ / "to stub");
  fs::create_hard_link(root_ / "desc.xml", root_ / "second name");
  fs::create_directory_symlink("MyGadget/img", root_ / "to img");
  WriteBytes(root_ / "older", "an older installer");
  struct Case {
    std::string source, output, message;
  };
  const std::string archive = (root_ / "MyGadget.pack").string();
  const std::string descriptor = (root_ / "desc.xml").string();
  const std::string picture = (root_ / "pictures" / "bitmap140.bmp").string();
  const std::string stub = (root_ / "stub").string();
  const Case cases[] = {
      {gadget.string(), descriptor, ": the output is the descriptor " + descriptor},
      {gadget.string(), (root_ / "second name").string(),
       ": the output is the descriptor " + descriptor},
      {gadget.string(), stub, ": the output is the bare installer " + stub},
      {gadget.string(), (root_ / "to stub").string(), ": the output is the bare installer " + stub},
      {archive, archive, ": the output is the add-on's archive " + archive},
      {gadget.string(), picture, ": the output is the picture " + picture},
      {gadget.string(), (gadget / "setup").string(),
       ": the installer would lie inside the folder being packed, " + gadget.string()},
      {gadget.string(), (gadget / "gadget.xml").string(),
       ": the installer would overwrite the packed file " + (gadget / "gadget.xml").string()},
      {gadget.string(), (root_ / "to img" / "setup").string(),
       ": the installer would lie inside the folder being packed, " + (gadget / "img").string()},
  };
  auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root_)) {
      if (item.path().filename() == "stderr" || item.is_directory()) continue;
      files[item.path().string()] = ReadBytes(item.path());
    }
    return files;
  };
  const auto before = snapshot();
  for (const Case& c : cases) {
    Result r = Run({c.source, "--descriptor", descriptor, "--pictures",
                    (root_ / "pictures").string(), "--stub", stub, "-o", c.output});
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.errors,
              "tovik-mkinstaller: " + c.output + c.message +
                  (c.message.find(": the output") == 0 ? ", which it would overwrite" : "") +
                  "; nothing is written\n");
    EXPECT_EQ(snapshot(), before) << c.output;
  }
  // Beside its inputs it is made, over an older installer.
  Result r = Run({gadget.string(), "--descriptor", descriptor, "--stub", stub, "-o",
                  (root_ / "older").string()});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(ReadBytes(root_ / "older").substr(0, test::kBareProgram.size()), test::kBareProgram);
}

// Any file that was no Windows program was taken for the Linux stub, and
// what was written was no installer. The tool itself, an ELF program without
// the mark, is refused with one line; the bare installer of this tree carries
// the mark.
TEST_F(MkInstallerTest, TheToolItselfIsNoStubAndTheBuiltStubIsOne) {
  fs::create_directories(root_ / "out");
  const std::string gadget = (root_ / "MyGadget").string();
  const std::string tool = std::string(TOVIK_BINARY_DIR) + "/tools/tovik-mkinstaller";
  Result r = Run({gadget, "--title", "t", "--stub", tool, "-o", Output()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "tovik-mkinstaller: " + tool +
                          ": not a bare installer (an ELF program without the installer's mark; "
                          "tovik-setup-stub carries it)\n");
  EXPECT_FALSE(fs::exists(Output()));
  const std::string built = std::string(TOVIK_BINARY_DIR) + "/tools/tovik-setup-stub";
  r = Run({gadget, "--title", "t", "--stub", built, "-o", Output()});
  EXPECT_EQ(r.status, 0) << r.errors;
}

}  // namespace
}  // namespace tovik
