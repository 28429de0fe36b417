// The logic of tovik-mkinstaller, called as a library: the descriptor it
// writes, the archive's top folder, the pictures, and the installer's bytes.
#include "maker/installer_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "bundle/resource_bundle.h"
#include "package/addon_version.h"
#include "package/gadget_descriptor.h"
#include "package/pack_writer.h"
#include "platform/file.h"
#include "platform/fs_path.h"
#include "resources/installer_mark.h"
#include "tests/maker/installer_maker_fixture.h"
#include "tests/maker/maker_test_util.h"
#include "tests/package/archive_builder.h"
#include "tests/platform/platform_test_util.h"

namespace tovik::maker {
namespace {

namespace fs = std::filesystem;
using bundle::ResourceBundle;
using test::BundleData;
using test::InstallerMakerTest;
using test::kTitleSjis;
using test::kTitleUtf8;
using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

// A reference rather than a copy: binding it needs no run-time initialization, so it does not
// depend on the order in which the strings of different files are built. The text behind it is
// read inside the tests, after all of them exist.
const std::string& kProgram = test::kBareProgram;

// An archive laid out byte by byte: each name a folder, or a file with "=data".
std::string Archive(const std::vector<std::string>& names) {
  test::ArchiveBuilder builder;
  // Entries go into the archive in the order of the list, which the top folder cases rely on: "G",
  // "G\\a.txt=a" puts the folder ahead of what it holds.
  for (const std::string& n : names) {
    // The name ends at the first '=', so the data may contain more of them but a name cannot
    // contain one. "G\\a.txt=a" becomes the file G\a.txt holding "a"; "x=" would be an empty file,
    // not a folder.
    size_t eq = n.find('=');
    if (eq == std::string::npos) {
      builder.Folder(n);
    } else {
      builder.File(n.substr(0, eq), n.substr(eq + 1));
    }
  }
  return builder.Build();
}

// The whole text is compared first, so a changed order of elements or a changed line break fails
// here. Each element ends its line, but nothing follows the closing exegadget tag. The second half
// then proves the escaping by reading the text back with the descriptor's own parser.
TEST(DescriptorText, KeepsTheSampleLayoutAndEscapesEveryField) {
  EXPECT_EQ(DescriptorText("{G}", "Clock", "Mini", "Clock"),
            "<?xml version=\"1.0\" ?><exegadget>\n<guid>{G}</guid>\n<gadgetname>Clock"
            "</gadgetname>\n<title>Mini</title>\n<dirname>Clock</dirname>\n</exegadget>");
  // Holds the five characters that XML reserves, and a closing tag that would end the title early
  // and open a second one if it were written unescaped.
  const std::string hostile = "a&b<c>d\"e'f</title><title>x";
  // The same text goes into all three fields, so that one field written without escaping is enough
  // to fail. The title also ends in Japanese text, to check its encoding on the way back.
  std::string text = DescriptorText("{G}", hostile, hostile + kTitleUtf8, hostile);
  EXPECT_EQ(text.find("</title><title>x"), std::string::npos) << text;
  GadgetDescriptor descriptor;
  ASSERT_TRUE(descriptor.Parse(text.data(), static_cast<unsigned>(text.size())));
  EXPECT_EQ(descriptor.gadgetname, hostile);
  // The text goes in as UTF-8 and the parser hands it back in Shift_JIS. The hostile part is plain
  // ASCII and so is the same bytes in both.
  EXPECT_EQ(descriptor.title, hostile + kTitleSjis);
  EXPECT_EQ(descriptor.dirname, hostile);
}

TEST(DescriptorText, WritesTheVersionAndSettingsFilesAfterTheFolderOnlyWhenGiven) {
  // The version follows dirname, and the settings files follow the version in the order given. The
  // & of "a&b.ini" is escaped like any other text, while the * of a pattern passes unchanged.
  EXPECT_EQ(
      DescriptorText("{G}", "Clock", "Mini", "Clock", "1.10", {"a&b.ini", "skins/*.xml"}),
      "<?xml version=\"1.0\" ?><exegadget>\n<guid>{G}</guid>\n<gadgetname>Clock"
      "</gadgetname>\n<title>Mini</title>\n<dirname>Clock</dirname>\n<version>1.10</version>\n"
      "<userfile>a&amp;b.ini</userfile>\n<userfile>skins/*.xml</userfile>\n</exegadget>");
  // Passing no version and an empty list must give the very bytes of the four-argument call,
  // without empty elements.
  EXPECT_EQ(DescriptorText("{G}", "Clock", "Mini", "Clock", std::nullopt, {}),
            DescriptorText("{G}", "Clock", "Mini", "Clock"));
  const std::string text = DescriptorText("{G}", "C", "M", "C", "2", {"x.ini"});
  GadgetDescriptor descriptor;
  ASSERT_TRUE(descriptor.Parse(text.data(), static_cast<unsigned>(text.size())));
  // Compared as parsed versions, not as text, so the check does not depend on how the descriptor
  // stores the number.
  EXPECT_EQ(descriptor.Version(), ParseAddonVersion("2"));
  EXPECT_EQ(descriptor.userfiles, std::vector<std::string>{"x.ini"});
}

TEST(NormalGuid, TakesTheRegistryFormOnlyAndUpperCasesIt) {
  std::string normal;
  ASSERT_TRUE(NormalGuid("{3f2a9c61-7b4e-4d0a-9e5b-1c8d2f6a0b47}", &normal));
  EXPECT_EQ(normal, "{3F2A9C61-7B4E-4D0A-9E5B-1C8D2F6A0B47}");
  // In turn: no braces, too few digits, nothing at all, a last digit 'g' that is not hexadecimal,
  // and a character after the closing brace. The last one fails a check that looks only at the
  // beginning of the text.
  for (const char* bad :
       {"3f2a9c61-7b4e-4d0a-9e5b-1c8d2f6a0b47", "{3f2a9c61}", "",
        "{3f2a9c61-7b4e-4d0a-9e5b-1c8d2f6a0b4g}", "{3f2a9c61-7b4e-4d0a-9e5b-1c8d2f6a0b47}x"}) {
    EXPECT_FALSE(NormalGuid(bad, &normal)) << bad;
  }
}

TEST(ParseVersion, TakesOneToFourNumbersUpTo65535) {
  struct Case {
    const char* text;
    bool valid;
    std::array<uint16_t, 4> version;
  };
  // Each number must fit 16 bits, so 65535 passes and 65536 does not. Leading zeros are taken:
  // "00012.3" gives 12 and 3. Empty parts are refused wherever they stand ("1.", ".1", "1..2"), as
  // are signs, blanks and letters, which a lenient number parser would let through.
  const Case cases[] = {
      {"1", true, {1, 0, 0, 0}},
      {"1.2", true, {1, 2, 0, 0}},
      {"0.0.7", true, {0, 0, 7, 0}},
      {"65535.65535.65535.65535", true, {65535, 65535, 65535, 65535}},
      {"00012.3", true, {12, 3, 0, 0}},
      {"", false, {}},
      {"1.2.3.4.5", false, {}},
      {"65536", false, {}},
      {"1.99999", false, {}},
      {"123456", false, {}},
      {"1.", false, {}},
      {".1", false, {}},
      {"1..2", false, {}},
      {"+1", false, {}},
      {"-1", false, {}},
      {" 1", false, {}},
      {"1.2b", false, {}},
      {"v1", false, {}},
  };
  for (const Case& c : cases) {
    // Filled with nines so that the numbers left out must really be set to 0: "1" has to give 1,
    // 0, 0, 0, and a parser that wrote just what it read would leave 1, 9, 9, 9.
    std::array<uint16_t, 4> version = {9, 9, 9, 9};
    EXPECT_EQ(ParseVersion(c.text, &version), c.valid) << c.text;
    // What a refused text leaves in the output is not checked, so callers should not count on it.
    if (c.valid) {
      EXPECT_EQ(version, c.version) << c.text;
    }
  }
}

TEST_F(InstallerMakerTest, TopFolderIsTheOneFolderThatHoldsEverything) {
  struct Case {
    std::vector<std::string> names;
    std::string top;  // empty: refused
  };
  // Both results matter for a lone folder and an empty archive: {"G"} has a top folder although it
  // holds nothing, while an archive with no entries has none. The "Gx\\a" case fails a comparison
  // that tests the prefix "G" without the backslash after it.
  const Case cases[] = {
      {{"G", "G\\a.txt=a", "G\\sub", "G\\sub\\b=b"}, "G"},
      {{"G"}, "G"},
      {{}, ""},
      {{"a.txt=a"}, ""},                // a file first
      {{"G\\sub", "G\\sub\\x=x"}, ""},  // the first folder is not at the top
      {{"G", "G\\a=a", "H"}, ""},       // two top folders
      {{"G", "Gx\\a=a"}, ""},           // a name that merely begins like the top
  };
  for (const Case& c : cases) {
    WriteBytes(root_ / "a.pack", Archive(c.names));
    PackArchive archive;
    archive.SetPath(platform::ProgramPath((root_ / "a.pack").string()));
    // The index must be readable in the refused cases too, so that the refusal below is the
    // decision of TopFolder and not of the archive reader.
    ASSERT_TRUE(archive.ReadIndex());
    std::string top, reason;
    EXPECT_EQ(TopFolder(archive, &top, &reason), !c.top.empty()) << c.names.size() << reason;
    // A refusal must explain itself, because the reason is what ends up in front of the user.
    if (c.top.empty()) {
      EXPECT_FALSE(reason.empty());
    } else {
      EXPECT_EQ(top, c.top);
    }
  }
}

// Files whose names do not fit are passed over without an error, but a file whose name fits and
// whose data does not is an error. The two halves of the test check these two outcomes.
TEST_F(InstallerMakerTest, PicturesAreTakenByNameAndKind) {
  fs::path pictures = root_ / "pictures";
  fs::create_directories(pictures);
  WriteBytes(pictures / "bitmap140.bmp", "BM140");
  // The length is given because the data begins with zero bytes: built from the literal alone, the
  // string would end before its first byte. The 8 bytes are the 4 that open an icon file and the
  // word "icon".
  WriteBytes(pictures / "icon153.ico", std::string("\0\0\1\0icon", 8));
  WriteBytes(pictures / "icon5.bmp", "BM but an icon's name");  // kinds do not match
  // A resource number has 16 bits. 70000 would wrap to 4464 if it were cut to that size, so the
  // file has to be left out.
  WriteBytes(pictures / "bitmap70000.bmp", "BM too high a number");
  WriteBytes(pictures / "notes.txt", "not a picture");
  ResourceBundle bundle;
  std::string error;
  ASSERT_TRUE(AddPictures(pictures.string(), &bundle, &error)) << error;
  // Two of the five files are taken. The count shows that the other three left nothing under some
  // other type or number, which looking up the expected entries could not show.
  EXPECT_EQ(bundle.entries().size(), 2u);
  EXPECT_EQ(BundleData(bundle, "BITMAP", 140), "BM140");
  EXPECT_EQ(BundleData(bundle, "ICON", 153), std::string("\0\0\1\0icon", 8));

  // The name asks for bitmap 148, but the data does not begin with "BM". The author clearly meant
  // this file as a picture, so it is named in an error instead of being skipped.
  WriteBytes(pictures / "bitmap148.bmp", "PNG");
  EXPECT_FALSE(AddPictures(pictures.string(), &bundle, &error));
  EXPECT_NE(error.find("bitmap148.bmp: not a BMP picture"), std::string::npos) << error;
  EXPECT_FALSE(AddPictures((pictures / "notes.txt").string(), &bundle, &error));
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

// "Bitmap140.BMP", as Windows users write it, was left out of the installer
// without a word.
TEST_F(InstallerMakerTest, PictureNamesAreMatchedInAnyLetterCaseAndTwoSpellingsOfOneRefused) {
  const fs::path pictures = root_ / "pictures";
  fs::create_directories(pictures);
  WriteBytes(pictures / "Bitmap140.BMP", "BM140");
  WriteBytes(pictures / "ICON153.Ico", std::string("\0\0\1\0icon", 8));
  WriteBytes(pictures / "Icon5.BMP", "BM but an icon's name");  // kinds do not match
  // This goes through MakeInstaller and reads the finished file, so it also shows that the
  // pictures reach the installer and not just the bundle in memory.
  InstallerRequest request = Spec((root_ / "MyGadget").string());
  request.title = "x";
  request.pictures = pictures.string();
  std::string error;
  ASSERT_TRUE(MakeInstaller(request, &error)) << error;
  ResourceBundle made;
  ASSERT_TRUE(made.ReadFromFile(Output()));
  EXPECT_EQ(BundleData(made, "BITMAP", 140), "BM140");
  EXPECT_EQ(BundleData(made, "ICON", 153), std::string("\0\0\1\0icon", 8));
  // An icon's name with a bitmap's extension stays out in mixed case as well: ignoring letter case
  // must not loosen the match of name and kind.
  EXPECT_EQ(BundleData(made, "ICON", 5), "<none>");

  // On Windows the two are one file; which of them was meant cannot be told.
  if (fs::exists(pictures / "bitmap140.bmp")) {
    // Where letter case is ignored, writing the lower-case name would overwrite Bitmap140.BMP
    // instead of adding a second file, so the refusal cannot be set up. The checks above have
    // already run and still count.
    GTEST_SKIP() << "this file system holds no two names that differ only in letter case";
  }
  WriteBytes(pictures / "bitmap140.bmp", "BM another");
  EXPECT_FALSE(MakeInstaller(request, &error));
  // The whole message is compared, including which spelling is named first. Folders list their
  // files in no fixed order, so the maker must not let that order decide; in byte order 'B' comes
  // before 'b'.
  EXPECT_EQ(error, (pictures / "bitmap140.bmp").string() +
                       ": differs from \"Bitmap140.BMP\" only in letter case");
  ResourceBundle bundle;
  EXPECT_FALSE(AddPictures(pictures.string(), &bundle, &error));
  // The refusal must come before any picture is added: neither of the two spellings may be left
  // behind in the caller's bundle.
  EXPECT_TRUE(bundle.entries().empty());
}

// A descriptor saved on Windows (CR LF) and the same saved on Linux (LF)
// made two different installers; the add-on's own files are still carried
// byte for byte, their CR LF included.
TEST_F(InstallerMakerTest, ADescriptorWithCrLfOrCrLineEndsMakesTheSameInstallerAsWithLf) {
  // Mixes all three kinds of line end in one of the add-on's own files, so that a conversion
  // applied to the archive as well would show up at the end.
  WriteBytes(root_ / "MyGadget" / "readme.txt", "one\r\ntwo\rthree\n");
  // The title contains a line break of its own, so line ends inside an element's text must be
  // unified too, not just those between elements.
  const std::string lf =
      "<?xml version=\"1.0\" ?><exegadget>\n<guid>"
      "{00000000-0000-0000-0000-000000000000}</guid>\n<title>" +
      kTitleUtf8 + "\ntwo</title>\n<dirname>MyGadget</dirname>\n</exegadget>\n";
  std::string crlf, cr;
  for (char c : lf) {
    // CR LF makes the text one byte longer per line, while a lone CR keeps its length. An
    // installer that carried the file as it stands would therefore differ in both cases.
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  std::string made[3];
  int i = 0;
  // The order fixes the meaning of the results: made[0] is from LF, made[1] from CR LF and made[2]
  // from CR. Pointers keep the list from copying the texts.
  for (const std::string* text : std::initializer_list<const std::string*>{&lf, &crlf, &cr}) {
    WriteBytes(root_ / "descriptor.xml", *text);
    InstallerRequest request = Spec((root_ / "MyGadget").string());
    request.descriptor = (root_ / "descriptor.xml").string();
    std::string error;
    ASSERT_TRUE(MakeInstaller(request, &error)) << error;
    // Read at once, because the next turn writes its installer to the same path.
    made[i++] = ReadBytes(Output());
  }
  EXPECT_EQ(made[1], made[0]);
  EXPECT_EQ(made[2], made[0]);
  ResourceBundle bundle;
  ASSERT_TRUE(bundle.ReadFromFile(Output()));
  // The output is now the one made last, from the text with lone CRs. Finding the LF text in it
  // shows that LF is the form all three are brought to, and not merely that they agree.
  const std::string carried = BundleData(bundle, "BIN", 154);
  EXPECT_EQ(carried, lf);
  GadgetDescriptor descriptor;
  ASSERT_TRUE(descriptor.Parse(carried.data(), static_cast<unsigned>(carried.size())));
  EXPECT_EQ(descriptor.title, kTitleSjis + "\ntwo");
  EXPECT_EQ(descriptor.dirname, "MyGadget");
  // The archive is searched for the raw bytes, which works because the file's data lies in it
  // unchanged.
  EXPECT_NE(BundleData(bundle, "BIN", 151).find("one\r\ntwo\rthree\n"), std::string::npos);
}

TEST_F(InstallerMakerTest, AnInstallerGivenAsTheStubHasItsBundleReplacedNotStacked) {
  ResourceBundle old;
  old.Add("STRING", 131, platform::kLanguageJapanese, "OLD");
  WriteBytes(root_ / "stub", old.Serialize(kProgram));
  ResourceBundle fresh;
  fresh.Add("STRING", 131, platform::kLanguageJapanese, "NEW");
  // The result must equal a bundle put on the bare program, as if the stub had never had one. If
  // the old bundle were kept beneath the new one, both would take part in the bytes and the
  // comparison would fail.
  EXPECT_EQ(WriteWith(fresh), fresh.Serialize(kProgram));
  // No temporary file may remain beside the finished installer.
  EXPECT_EQ(OutFolder(), std::vector<std::string>{"setup"});
}

// The installer was written through the fixed name "<output>.tmp-mkinstaller":
// a second run writing the same installer removed the first run's half-written
// file there and wrote its own in its place, and one of them renamed the
// other's half into place.
TEST_F(InstallerMakerTest, TwoRunsWritingTheSameOutputDoNotShareATempName) {
  const fs::path oldTemp = root_ / "out" / "setup.tmp-mkinstaller";
  // Stands in for the other run. The file exists before this run starts, so a writer that used
  // this fixed name would have to remove or overwrite it.
  WriteBytes(oldTemp, "another run's installer, half written");
  ResourceBundle bundle;
  bundle.Add("STRING", 131, platform::kLanguageJapanese, "GADGET");
  EXPECT_EQ(WriteWith(bundle), bundle.Serialize(kProgram));
  EXPECT_EQ(ReadBytes(oldTemp), "another run's installer, half written");
  std::vector<std::string> names = OutFolder();
  // The order in which a folder lists its names is not defined, so they are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"setup", "setup.tmp-mkinstaller"}));
}

TEST_F(InstallerMakerTest, TakesAReadyArchiveADescriptorFileAndPictures) {
  PackWriter writer;
  std::string error;
  ASSERT_TRUE(
      writer.AddTree(platform::ProgramPath((root_ / "MyGadget").string()), "MyGadget", &error))
      << error;
  ASSERT_TRUE(writer.Write(platform::ProgramPath((root_ / "gadget.pack").string()), &error));
  WriteBytes(root_ / "descriptor.xml",
             "<?xml version=\"1.0\" ?><exegadget>\n<guid>{00000000-0000-0000-0000-000000000000}"
             "</guid>\n<title>" +
                 kTitleUtf8 + "</title>\n<dirname>MyGadget</dirname>\n</exegadget>");
  fs::create_directories(root_ / "pictures");
  WriteBytes(root_ / "pictures" / "bitmap140.bmp", "BM140");
  WriteBytes(root_ / "pictures" / "icon153.ico", std::string("\0\0\1\0icon", 8));
  WriteBytes(root_ / "pictures" / "notes.txt", "not a picture");

  InstallerRequest request = Spec((root_ / "gadget.pack").string());
  request.descriptor = (root_ / "descriptor.xml").string();
  request.pictures = (root_ / "pictures").string();
  ASSERT_TRUE(MakeInstaller(request, &error)) << error;
  ResourceBundle bundle;
  ASSERT_TRUE(bundle.ReadFromFile(Output()));
  // A ready archive is carried byte for byte, not unpacked and packed anew.
  EXPECT_EQ(BundleData(bundle, "BIN", 151), ReadBytes(root_ / "gadget.pack"));
  // The descriptor has LF line ends and nothing has to be added to it, so its bytes pass through
  // unchanged.
  EXPECT_EQ(BundleData(bundle, "BIN", 154), ReadBytes(root_ / "descriptor.xml"));
  EXPECT_EQ(BundleData(bundle, "BITMAP", 140), "BM140");
  EXPECT_EQ(BundleData(bundle, "ICON", 153), std::string("\0\0\1\0icon", 8));
  EXPECT_EQ(bundle.entries().size(), 10u);  // strings 128-132, 151, 154, setting, 2 pictures
}

// A descriptor file is carried as it is, unless --addon-version or
// --user-file add what it lacks; what it has must agree with them.
TEST_F(InstallerMakerTest, TheVersionAndSettingsFilesAreAddedToADescriptorFileThatLacksThem) {
  // Two layouts of the same descriptor, one element per line and all on one line, because the
  // added elements must fit into either without disturbing the bytes around them.
  const std::string head =
      "<?xml version=\"1.0\" ?><exegadget>\n<title>t</title>\n<dirname>MyGadget</dirname>\n";
  const std::string inlineForm = "<exegadget><title>t</title><dirname>MyGadget</dirname>";
  struct Case {
    const char* label;
    std::string file;
    std::optional<std::string> version;
    std::vector<std::string> userFiles;
    std::string carried;  // empty: the file's bytes
    std::string error;    // a part of the error; empty: made
  };
  // Elements go in before the real closing tag; the one repeated in a trailing comment must not
  // attract them. Versions are compared as numbers: "01.2" and "1.2.0" both mean 1, 2, 0, 0, so
  // they agree and the file keeps its own spelling. What the file already has is not written
  // twice: with the same userfile given, just the version is added, after it. A version or pattern
  // in the file itself is checked even when no option is given.
  const Case cases[] = {
      {"neither", head + "</exegadget>", std::nullopt, {}, "", ""},
      {"both added",
       head + "</exegadget>\n<!-- </exegadget> -->",
       "1.2",
       {"a.ini", "b/*.x"},
       head + "<version>1.2</version>\n<userfile>a.ini</userfile>\n<userfile>b/*.x</userfile>\n"
              "</exegadget>\n<!-- </exegadget> -->",
       ""},
      {"added inline",
       inlineForm + "</exegadget>",
       "1.2",
       {"a.ini"},
       inlineForm + "<version>1.2</version>\n<userfile>a.ini</userfile></exegadget>",
       ""},
      {"the same version", head + "<version>1.2.0</version>\n</exegadget>", "01.2", {}, "", ""},
      {"the file's version alone",
       head + "<version>1.2.0</version>\n</exegadget>",
       std::nullopt,
       {"a.ini"},
       head + "<version>1.2.0</version>\n<userfile>a.ini</userfile>\n</exegadget>",
       ""},
      {"another version",
       head + "<version>1.3</version>\n</exegadget>",
       "1.2",
       {},
       "",
       "--addon-version 1.2 differs from the version 1.3 of "},
      {"no version in the file",
       head + "<version>1.x</version>\n</exegadget>",
       std::nullopt,
       {},
       "",
       ": the version \"1.x\" is not 1 to 4 numbers"},
      {"the same settings files",
       head + "<userfile>a.ini</userfile>\n</exegadget>",
       "1",
       {"a.ini"},
       head + "<userfile>a.ini</userfile>\n<version>1</version>\n</exegadget>",
       ""},
      {"other settings files",
       head + "<userfile>a.ini</userfile>\n</exegadget>",
       std::nullopt,
       {"a.ini", "b.ini"},
       "",
       "--user-file \"a.ini\", \"b.ini\" differs from the userfile elements \"a.ini\" of "},
      {"a file's pattern that leaves",
       head + "<userfile>../a.ini</userfile>\n</exegadget>",
       std::nullopt,
       {},
       "",
       ": the userfile \"../a.ini\" is not a pattern of files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(root_ / "descriptor.xml", c.file);
    InstallerRequest request = Spec((root_ / "MyGadget").string());
    request.descriptor = (root_ / "descriptor.xml").string();
    request.addonVersion = c.version;
    request.userFiles = c.userFiles;
    std::string error;
    // Every case writes to the same output. Without this, an installer left by an earlier case
    // would make the check for an empty folder fail in a case that is refused.
    fs::remove(Output());
    // An assertion, because what follows depends on the outcome: the error text if the case is
    // refused, the installer if it is made.
    ASSERT_EQ(MakeInstaller(request, &error), c.error.empty()) << error;
    if (!c.error.empty()) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_TRUE(OutFolder().empty());
      continue;
    }
    ResourceBundle bundle;
    ASSERT_TRUE(bundle.ReadFromFile(Output()));
    EXPECT_EQ(BundleData(bundle, "BIN", 154), c.carried.empty() ? c.file : c.carried);
  }
}

// Every location an author gives (the folder or archive, the bare installer,
// the descriptor, the pictures, the output) may lie below folders that the
// local code page cannot name; only the names inside the archive must fit.
TEST_F(InstallerMakerTest, LocationsOutsideTheCodePageWereRefused) {
  // The accented letter and the emoji have no form in Shift_JIS, so a path that is converted on
  // its way to the file system cannot be opened.
  const fs::path above = root_ / u8"caf\u00E9 \U0001F600 \u0414\u043E\u043C";
  fs::create_directories(above / "out");
  fs::create_directories(above / "pictures");
  fs::copy(root_ / "MyGadget", above / "MyGadget", fs::copy_options::recursive);
  fs::copy_file(root_ / "stub", above / "stub");
  WriteBytes(above / "pictures" / "bitmap140.bmp", "BM140");
  WriteBytes(above / "descriptor.xml",
             "<?xml version=\"1.0\" ?><exegadget>\n<guid>{00000000-0000-0000-0000-000000000000}"
             "</guid>\n<title>t</title>\n<dirname>MyGadget</dirname>\n</exegadget>");
  // Gives the paths in the form the maker takes from its caller. The string() used in the other
  // tests may fail on Windows for names outside the code page.
  auto native = [](const fs::path& p) { return platform::NativeOf(p); };
  PackWriter writer;
  std::string error;
  ASSERT_TRUE(writer.AddFolderTree(native(above / "MyGadget"), &error)) << error;
  ASSERT_TRUE(writer.Write(platform::ProgramPath(native(above / "g.pack")), &error)) << error;
  // Both kinds of source are tried, since a folder is packed by the maker while a ready archive is
  // only read, and each opens its files in its own way.
  for (const char* source : {"MyGadget", "g.pack"}) {
    SCOPED_TRACE(source);
    // Filled in by hand so that all five locations lie below the odd folder, the output included.
    InstallerRequest request;
    request.source = native(above / source);
    request.stub = native(above / "stub");
    request.output = native(above / "out" / "setup");
    request.descriptor = native(above / "descriptor.xml");
    request.pictures = native(above / "pictures");
    ASSERT_TRUE(MakeInstaller(request, &error)) << error;
    ResourceBundle bundle;
    ASSERT_TRUE(bundle.ReadFromFile(request.output));
    EXPECT_EQ(BundleData(bundle, "BIN", 154), ReadBytes(above / "descriptor.xml"));
    EXPECT_EQ(BundleData(bundle, "BITMAP", 140), "BM140");
    // The names in the archive begin at the add-on's own folder. Nothing of the path above it gets
    // in, which is why that path need not fit the code page.
    EXPECT_NE(BundleData(bundle, "BIN", 151).find("MyGadget\\img\\a.png"), std::string::npos);
  }
  // The folder above would be the top entry: its name is refused.
  InstallerRequest request = Spec(native(above));
  request.title = "t";
  EXPECT_FALSE(MakeInstaller(request, &error));
  EXPECT_NE(error.find("cannot be written in the local code page"), std::string::npos) << error;
  // The installers made in the loop went to the out folder below the odd name, so this one is
  // empty unless the refused run wrote something.
  EXPECT_TRUE(OutFolder().empty());
}

TEST_F(InstallerMakerTest, RefusesWhatWouldMakeABrokenInstaller) {
  // An archive that the reader would take but the checker refuses: its total
  // size does not match its length.
  std::string lying = Archive({"MyGadget", "MyGadget\\a=a"});
  // The sum is an int and is cast back to one byte. Even if it wraps from 255 to 0 the byte
  // differs from before, which is all the case needs.
  lying[16] = static_cast<char>(lying[16] + 1);
  WriteBytes(root_ / "lying.pack", lying);
  WriteBytes(root_ / "two.pack", Archive({"MyGadget", "MyGadget\\a=a", "Other"}));
  WriteBytes(root_ / "broken.xml", "<exegadget><title>x</title>");
  WriteBytes(root_ / "noroot.xml", "<gadget><dirname>MyGadget</dirname></gadget>");
  fs::create_directories(root_ / "badpictures");
  WriteBytes(root_ / "badpictures" / "bitmap140.bmp", "PNG");

  const std::string gadget = (root_ / "MyGadget").string();
  struct Case {
    const char* label;
    std::string source;
    // A plain function pointer, so the lambdas can capture nothing; the test's folder is handed to
    // them instead.
    void (*change)(InstallerRequest*, const fs::path& root);
    std::string message;
  };
  const Case cases[] = {
      {"unknown kind", gadget, [](InstallerRequest* s, const fs::path&) { s->kind = "theme"; },
       "unknown kind"},
      {"title outside the code page", gadget,
       [](InstallerRequest* s, const fs::path&) { s->title = "\xF0\x9F\x98\x80"; }, "--title"},
      {"prompt outside the code page", gadget,
       [](InstallerRequest* s, const fs::path&) { s->prompt = "\xC3\xA9\xE2\x82\xAC\xCE\xA9"; },
       "--prompt"},
      {"not UTF-8", gadget, [](InstallerRequest* s, const fs::path&) { s->title = "\x83\x7E"; },
       "--title"},
      {"dirname not the top folder", gadget,
       [](InstallerRequest* s, const fs::path&) { s->dirname = "mygadget"; }, "top folder"},
      {"descriptor's dirname", gadget,
       [](InstallerRequest* s, const fs::path& r) {
         // The loop gives every request a title first. It is taken away here so that the
         // descriptor file is the one source of these fields and the refusal is about that file.
         s->title.reset();
         s->descriptor = (r / "noroot.xml").string();
       },
       "top folder"},
      {"descriptor not complete", gadget,
       [](InstallerRequest* s, const fs::path& r) {
         s->title.reset();
         s->descriptor = (r / "broken.xml").string();
       },
       "descriptor"},
      {"archive the checker refuses", (root_ / "lying.pack").string(),
       [](InstallerRequest*, const fs::path&) {}, "tovik-pack check"},
      {"two top folders", (root_ / "two.pack").string(), [](InstallerRequest*, const fs::path&) {},
       "top folder"},
      {"no such source", (root_ / "missing").string(), [](InstallerRequest*, const fs::path&) {},
       "no such"},
      {"bad guid", gadget, [](InstallerRequest* s, const fs::path&) { s->guid = "3F2A9C61"; },
       "--guid"},
      {"bad picture", gadget,
       [](InstallerRequest* s, const fs::path& r) { s->pictures = (r / "badpictures").string(); },
       "BMP"},
      {"missing stub", gadget,
       [](InstallerRequest* s, const fs::path& r) { s->stub = (r / "none").string(); },
       "bare installer"},
      {"output a folder", gadget,
       [](InstallerRequest* s, const fs::path& r) { s->output = (r / "MyGadget").string(); },
       "not a regular file"},
      {"version of five numbers", gadget,
       [](InstallerRequest* s, const fs::path&) { s->addonVersion = "1.2.3.4.5"; },
       "--addon-version: \"1.2.3.4.5\" is not 1 to 4 numbers up to 65535"},
      {"a settings file outside the folder", gadget,
       [](InstallerRequest* s, const fs::path&) {
         // The first pattern is good and the second is not, so the message has to quote the one at
         // fault and not simply the first.
         s->userFiles = {"a.ini", "/etc/a.ini"};
       },
       "--user-file: \"/etc/a.ini\" is not a pattern of files in the add-on's folder: "},
      {"an empty settings file", gadget,
       [](InstallerRequest* s, const fs::path&) { s->userFiles = {""}; }, "--user-file: \"\""},
      {"a settings file outside the code page", gadget,
       [](InstallerRequest* s, const fs::path&) { s->userFiles = {"\xF0\x9F\x98\x80"}; },
       "--user-file: "},
      {"too many settings files", gadget,
       [](InstallerRequest* s, const fs::path&) {
         // One more than the limit. The pattern itself is valid, so the count alone is the reason
         // to refuse.
         s->userFiles.assign(GadgetDescriptor::kMaxUserFiles + 1, "a.ini");
       },
       "--user-file: more than"},
      {"author outside the code page", gadget,
       [](InstallerRequest* s, const fs::path&) { s->author = "\xF0\x9F\x98\x80"; }, "--author"},
      {"no such certificate", gadget,
       [](InstallerRequest* s, const fs::path& r) {
         s->signing.emplace().certificate = (r / "none.p12").string();
       },
       "--sign-cert: "},
      {"a folder as the password file", gadget,
       [](InstallerRequest* s, const fs::path& r) {
         // Any existing file serves as the certificate here: the check must get past it to reach
         // the password file, which is a folder and cannot be read as a file.
         s->signing.emplace().certificate = (r / "stub").string();
         s->signing->passwordFile = (r / "MyGadget").string();
       },
       "--sign-password-file: "},
      {"signing a program that is not for Windows", gadget,
       [](InstallerRequest* s, const fs::path& r) {
         // The stub is no certificate either, yet the expected error speaks of the program. The
         // kind of program must therefore be checked before the certificate's contents are.
         s->signing.emplace().certificate = (r / "stub").string();
       },
       "not a Windows program, which alone can be signed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InstallerRequest request = Spec(c.source);
    request.title.emplace("t");  // not assigned: GCC 12 warns falsely of an overlap
    // Runs after the defaults are set, so that each case differs from a request that would succeed
    // in the one thing its label names.
    c.change(&request, root_);
    std::string error;
    EXPECT_FALSE(MakeInstaller(request, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Messages stay on one line, even where they quote a name or a value.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // Checked once after all the cases: whichever of them left a file, finished or temporary, it
  // would still be here.
  EXPECT_TRUE(OutFolder().empty());
}

// The maker took any file that was no Windows program for the Linux stub
// (the first 64 bytes of one, random bytes, true(1)) and wrote something
// that was no installer, exit 0. Only an ELF program that carries the
// installer's mark in a note segment is one; anything else is refused with
// one line, before any packing, and nothing is written.
TEST_F(InstallerMakerTest, AStubWithoutTheInstallersMarkIsRefused) {
  using test::ElfNote;
  using test::ElfProgram;
  // The right owner, type and length with one letter changed, so the text must be compared and not
  // merely its size.
  const std::string wrongText = std::string(mark::kText).replace(0, 1, "T");
  std::string bigEndian = test::kBareProgram;
  // Byte 5 of an ELF file tells the byte order, and 2 means big-endian. The table's offset 64,
  // stored as 40 00 00 00 00 00 00 00, then reads as 0x4000000000000000.
  bigEndian[5] = 2;  // the fields then read otherwise: the table lies past the end
  std::string random;
  // A fixed formula, so a failure can be repeated. It begins with 13 and 151, which is the start
  // of neither an ELF nor a Windows program.
  for (int i = 0; i < 4096; ++i) random.push_back(static_cast<char>((i * 7919 + 13) % 251));
  const std::string damaged = "not a bare installer (a damaged ELF program)";
  const std::string unmarked =
      "not a bare installer (an ELF program without the installer's mark; "
      "tovik-setup-stub carries it)";
  const std::string noProgram =
      "not a bare installer (neither an ELF program nor a Windows program)";
  struct Case {
    const char* what;
    std::string stub;
    std::string why;
  };
  // The first 64 bytes hold a whole ELF header, but its program table would begin at 64, just
  // where the file ends. In the case cut at 120 the headers still promise the notes of the full
  // program, more than 40 bytes, while the note put in their place has 20, so the segment runs
  // past the end of the file.
  const Case cases[] = {
      {"random bytes", random, noProgram},
      {"a shell script", "#!/bin/sh\nexit 0\n", noProgram},
      {"the first 64 bytes of a bare installer", test::kBareProgram.substr(0, 64), damaged},
      {"its ELF header alone", test::kBareProgram.substr(0, 16), damaged},
      {"a program with notes of others", ElfProgram(ElfNote("GNU", 3, "build id")), unmarked},
      {"the mark's owner with another text",
       ElfProgram(ElfNote(mark::kOwner, mark::kType, wrongText)), unmarked},
      {"the mark's text with another type",
       ElfProgram(ElfNote(mark::kOwner, mark::kType + 1, mark::kText)), unmarked},
      {"a note longer than its segment",
       ElfProgram(test::ElfMarkNotes()).substr(0, 120) + ElfNote("GNU", 3, "x"), damaged},
      {"the header in the other byte order", bigEndian, damaged},
  };
  for (const Case& c : cases) {
    WriteBytes(root_ / "stub", c.stub);
    InstallerRequest request = Spec((root_ / "MyGadget").string());
    request.title = "t";
    std::string error;
    EXPECT_FALSE(MakeInstaller(request, &error)) << c.what;
    // Compared whole: the path of the stub, then the reason, with no second line after it.
    EXPECT_EQ(error, (root_ / "stub").string() + ": " + c.why) << c.what;
    EXPECT_TRUE(OutFolder().empty()) << c.what;
    // The same stub is refused when a bundle is written to it directly, so the check does not
    // depend on the steps that MakeInstaller takes before writing.
    EXPECT_EQ(WriteWith(ResourceBundle()), "error: " + (root_ / "stub").string() + ": " + c.why)
        << c.what;
  }
  // The mark among other notes, in a segment aligned to eight bytes as
  // GNU's property notes are, and in a finished installer, is found.
  std::string aligned = ElfProgram(ElfNote("GNU", 5, "1234567", 8) +
                                   ElfNote(mark::kOwner, mark::kType, mark::kText, 8));
  // The program header begins at 64 and has its alignment 48 bytes in. ElfProgram writes 4 there;
  // this changes the low byte to 8 to match the padding of the notes. The first note then takes 24
  // bytes: 12 of numbers, 4 for "GNU" and 8 for its text, each name with its zero.
  aligned[64 + 48] = 8;
  // The order matters: the aligned program comes last, so the output left by this loop is an
  // installer built on it, which the final check uses.
  for (const std::string& stub : {test::kBareProgram, aligned}) {
    WriteBytes(root_ / "stub", stub);
    InstallerRequest request = Spec((root_ / "MyGadget").string());
    request.title = "t";
    std::string error;
    EXPECT_TRUE(MakeInstaller(request, &error)) << error;
  }
  WriteBytes(root_ / "stub", ReadBytes(Output()));
  // The stub is now a finished installer. It is accepted because its program, mark included, still
  // stands at the front, and that program must come through again byte for byte.
  EXPECT_EQ(WriteWith(ResourceBundle()).substr(0, aligned.size()), aligned);
}

}  // namespace
}  // namespace tovik::maker
