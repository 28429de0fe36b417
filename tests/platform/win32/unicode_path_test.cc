// Names that the code page lacks and paths beyond the system's old limit of
// 260 characters, looked at through the system's own UTF-16 calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/folder_tree.h"
#include "platform/replace_file.h"
#include "tests/platform/win32/win32_test_util.h"

namespace tovik::platform {
namespace {

using test::TestFolder;

// Drives the platform file layer with names and paths that plain code-page calls cannot handle,
// and checks the outcome through separate UTF-16 calls so that an error in the layer's own
// conversion cannot hide itself. Each foreign name is kept as UTF-8 and as UTF-16; the two
// spellings must stay the same name, since one makes the item and the other looks for it. Each
// test builds its items below a fresh TestFolder and removes them again through the layer, files
// before the folders that hold them.
struct ForeignName {
  const char* label;
  std::string utf8;
  // Outside the Basic Multilingual Plane one character takes two units here: U+1F552 is four bytes
  // in utf8 and a surrogate pair in wide.
  std::wstring wide;
};

// "José" and a clock emoji (outside the Basic Multilingual Plane).
const ForeignName kNames[] = {
    {"e-acute", "Jos\xC3\xA9", L"Jos\u00E9"},
    {"emoji", "clock\xF0\x9F\x95\x92", L"clock\U0001F552"},
};

// Widens byte by byte, with no code page, so it is right for ASCII only; a foreign name has to be
// appended from ForeignName::wide.
std::wstring WideOf(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Gives INVALID_FILE_ATTRIBUTES when the path cannot be looked up, which the tests take as "not
// there".
DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

TEST(UnicodePathWin32Test, FolderFileAndListedNameRoundTripExactly) {
  for (const ForeignName& name : kNames) {
    SCOPED_TRACE(name.label);
    TestFolder temp{"platform"};
    const std::wstring wideFolder = WideOf(temp.Program()) + L"\\" + name.wide;
    const std::string folder = temp.Program() + "\\" + ProgramPath(name.utf8);
    // The program's form of a name must lead back to the same UTF-8, although the code page has no
    // character for it.
    EXPECT_EQ(NativePath(ProgramPath(name.utf8)), name.utf8);

    ASSERT_TRUE(CreateFolder(folder));
    // This must come before the directory test: INVALID_FILE_ATTRIBUTES has every bit set, so a
    // missing folder would pass the next line.
    ASSERT_NE(AttributesOf(wideFolder), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(AttributesOf(wideFolder) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    const std::string file = folder + "\\" + ProgramPath(name.utf8) + ".txt";
    File out;
    ASSERT_TRUE(out.OpenCreateNew(file));
    out.Write("abc", 3);
    out.Close();
    EXPECT_NE(AttributesOf(wideFolder + L"\\" + name.wide + L".txt"), INVALID_FILE_ATTRIBUTES);
    File in;
    ASSERT_TRUE(in.OpenRead(file));
    char buffer[8] = {};
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 3u);
    in.Close();
    ItemInfo info;
    ASSERT_TRUE(GetItemInfo(file, &info));
    EXPECT_EQ(info.size, 3u);

    std::vector<std::string> names;
    ASSERT_TRUE(ListFolder(temp.Program(), &names));
    // Listed names come back in UTF-8, not in the program's form that created them.
    EXPECT_EQ(names, std::vector<std::string>{name.utf8});
    ASSERT_TRUE(ListFolder(folder, &names));
    EXPECT_EQ(names, std::vector<std::string>{name.utf8 + ".txt"});
    std::string exact;
    // The listed name has no exact spelling in the code page, so the conversion reports failure.
    EXPECT_FALSE(ExactProgramPath(temp.Program() + "\\" + name.utf8, &exact));
    EXPECT_EQ(DisplayPath(file), ProgramPath(NativePath(file)));

    const std::string renamed = folder + "\\" + ProgramPath(name.utf8) + "-2";
    EXPECT_TRUE(RenameFile(file, renamed));
    EXPECT_TRUE(PathExists(renamed));
    EXPECT_TRUE(RemoveFile(renamed));
    EXPECT_TRUE(RemoveEmptyFolder(folder));
    EXPECT_EQ(AttributesOf(wideFolder), INVALID_FILE_ATTRIBUTES);
  }
}

// A user folder such as C:\Users\José holds the temporary folder.
TEST(UnicodePathWin32Test, TempFileInAFolderNamedOutsideTheCodePage) {
  for (const ForeignName& name : kNames) {
    SCOPED_TRACE(name.label);
    TestFolder temp{"platform"};
    const std::wstring wideFolder = WideOf(temp.Program()) + L"\\" + name.wide;
    ASSERT_TRUE(CreateDirectoryW(wideFolder.c_str(), nullptr));
    const std::string folder = temp.Program() + "\\" + ProgramPath(name.utf8);
    auto oldTmp = GetEnvironmentValue("TMP");
    auto oldTemp = GetEnvironmentValue("TEMP");
    SetEnvironmentValue("TMP", folder);
    SetEnvironmentValue("TEMP", folder);
    // The value must come back in the program's form, byte for byte, because the paths below are
    // compared with folder as strings.
    EXPECT_EQ(GetEnvironmentValue("TMP").value_or(""), folder);
    EXPECT_EQ(TempFolderPath(), folder + "\\");
    std::string path;
    {
      // The inner block ends the TempFile's life, and the check after it expects the file to be
      // gone by then.
      TempFile file;
      path = file.path();
      ASSERT_EQ(path.rfind(folder + "\\~", 0), 0u) << path;
      // Only the tail after folder is widened, since folder holds the name in the program's form;
      // wideFolder stands in for that part.
      const std::wstring wideFile = wideFolder + WideOf(path.substr(folder.size()));
      EXPECT_NE(AttributesOf(wideFile), INVALID_FILE_ATTRIBUTES);
      EXPECT_TRUE(ReplaceFileContents(path, "archive"));
      File in;
      ASSERT_TRUE(in.OpenRead(path));
      EXPECT_EQ(in.Length(), 7u);
    }
    EXPECT_FALSE(PathExists(path));
    SetEnvironmentValue("TMP", oldTmp);
    SetEnvironmentValue("TEMP", oldTemp);
  }
}

// A host folder deeper than 260 characters: every call of the file layer
// reaches it, "." and ".." included.
TEST(UnicodePathWin32Test, LongPathsAreCreatedWrittenListedRenamedAndRemoved) {
  TestFolder temp{"platform"};
  std::vector<std::string> folders;
  std::string path = temp.Program();
  for (int level = 0; level < 5; ++level) {
    // Each level adds 63 bytes (a backslash, 60 letters and a two-byte character), so five levels
    // add 315 whatever the root's length. The character's second byte is 0x5C, the backslash, so
    // splitting the path byte by byte would cut the name in two.
    path += "\\" + std::string(60, static_cast<char>('a' + level)) + "\x83\x5C";
    folders.push_back(path);
    ASSERT_TRUE(CreateFolder(path)) << level;
  }
  ASSERT_GT(path.size(), 300u);
  const std::string file = path + "\\engadget.xml";
  File out;
  ASSERT_TRUE(out.OpenCreate(file));
  out.Write("<list/>", 7);
  out.Close();
  ASSERT_TRUE(PathExists(file));
  ItemInfo info;
  ASSERT_TRUE(GetItemInfo(file, &info));
  EXPECT_EQ(info.size, 7u);
  File in;
  // The folder before ".." does not exist, so the path opens only if "." and ".." are resolved in
  // the text beforehand.
  ASSERT_TRUE(in.OpenRead(path + "\\.\\sub-that-is-not\\..\\engadget.xml"));
  EXPECT_EQ(in.Length(), 7u);
  in.Close();

  std::vector<std::string> names;
  ASSERT_TRUE(ListFolder(path, &names));
  EXPECT_EQ(names, std::vector<std::string>{"engadget.xml"});
  ASSERT_TRUE(ListFolder(folders[3], &names));
  std::string exact;
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(ExactProgramPath(names[0], &exact));
  // The listed UTF-8 name, turned back into the code page, must rebuild the path it was created
  // with.
  EXPECT_EQ(folders[3] + "\\" + exact, path);

  EXPECT_TRUE(ReplaceFileContents(file, "<list a=\"1\"/>"));
  EXPECT_TRUE(RenameFile(file, path + "\\renamed.xml"));
  // The rename has freed the old name, so the link can take it; both removals below succeed only
  // if both names exist.
  EXPECT_TRUE(LinkFile(path + "\\renamed.xml", file));
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_TRUE(RemoveFile(path + "\\renamed.xml"));

  {
    // The extraction's calls, below a long root (which the tree holds open).
    FolderTree tree;
    ASSERT_TRUE(tree.Open(path));
    ASSERT_TRUE(tree.MakeFolder("gadget"));
    File made;
    ASSERT_TRUE(tree.CreateNewFile("gadget\\gadget.xml", made));
    made.Write("x", 1);
    made.Close();
    FolderTree::Kind kind;
    ASSERT_TRUE(tree.Look("gadget\\gadget.xml", &kind));
    EXPECT_EQ(kind, FolderTree::Kind::File);
    ASSERT_TRUE(tree.Rename("gadget\\gadget.xml", "gadget\\other.xml", false));
    ASSERT_TRUE(tree.RemoveFile("gadget\\other.xml"));
    ASSERT_TRUE(tree.RemoveFolder("gadget"));
  }

  // Deepest first, because a folder can be removed only once it is empty.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    EXPECT_TRUE(RemoveEmptyFolder(*it)) << *it;
  }
  EXPECT_FALSE(PathExists(folders[0]));
}

}  // namespace
// Under Wine, ReplaceFileW wrote a temporary name for a path beyond the old
// limit into a buffer of MAX_PATH characters on its stack, and the program
// crashed after the call returned (now and then, as the stack lay). Each
// replacement of a file deep below the limit keeps the old file's
// attributes, as ReplaceFileW keeps them.
TEST(UnicodePathWin32Test, ReplacingAFileBeyondTheOldLimitCrashedUnderWine) {
  TestFolder temp{"platform"};
  // Two nested folders are needed, as a single name may not exceed 255 characters; with the file
  // name they add 315 to the root.
  const std::string above = temp.Program() + "\\" + std::string(200, 'r');
  ASSERT_TRUE(CreateFolder(above));
  std::string path = above;
  path.append("\\").append(100, 's');
  ASSERT_TRUE(CreateFolder(path));
  const std::string file = path + "\\engadget.xml";
  ASSERT_TRUE(ReplaceFileContents(file, "<list/>"));
  // This prefix lets the direct system calls accept a path beyond the old limit.
  std::wstring wide = L"\\\\?\\";
  wide += WideOf(file);
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  for (int round = 0; round < 50; ++round) {
    std::string bytes = "<list round=\"";
    bytes.append(std::to_string(round)).append("\"/>");
    ASSERT_TRUE(ReplaceFileContents(file, bytes)) << round;
    File in;
    ASSERT_TRUE(in.OpenRead(file));
    // The length tells new contents from old only where the digits grow: 17 bytes up to round 9,
    // 18 from round 10.
    EXPECT_EQ(in.Length(), bytes.size());
  }
  // The attribute was set once, before the loop, so it has to have survived all 50 replacements.
  EXPECT_NE(AttributesOf(wide) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_TRUE(RemoveEmptyFolder(path));
  EXPECT_TRUE(RemoveEmptyFolder(above));
}

}  // namespace tovik::platform
