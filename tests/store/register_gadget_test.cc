#include "store/register_gadget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/replace_file.h"
#include "tests/store/store_test_util.h"

namespace tovik {
namespace {

// Every registration writes through the real disk.
platform::RealDisk disk;

namespace fs = std::filesystem;
using test::Entry;
using test::kDecl;
using test::ListFile;
using test::ReadBytes;
using test::Repeat;
using test::TestFolder;
using test::Utf16;
using test::WriteBytes;

TEST(RegisterGadget, MissingListBecomesAListOfTheGadget) {
  TestFolder folder{"store"};
  ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), "clock"));
  EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), ListFile(Entry("1", "gadget", "clock")));
}

TEST(RegisterGadget, AddsANewGadgetUnderItsNameAndKeepsTheOthers) {
  TestFolder folder{"store"};
  WriteBytes(folder.Native("engadget.xml"),
             "<?xml version='1.0' encoding='Shift_JIS'?>\r\n<EnableGadgets>\r\n" +
                 Entry("1", "gadget", "b") + "\r\n" + Entry("0", "gadget", "a") +
                 "\r\n</EnableGadgets>\r\n");
  ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), "dummy"));
  EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")),
            ListFile(Entry("1", "gadget", "dummy") + Entry("0", "gadget", "a") +
                     Entry("1", "gadget", "b")));
}

TEST(RegisterGadget, OpensTheFirstEntryOfTheNameInKeyOrder) {
  TestFolder folder{"store"};
  // "ダミー" in Shift_JIS, listed under two base names; "a" sorts first.
  const std::string name = "\x83\x5F\x83\x7E\x81\x5B";
  WriteBytes(folder.Native("engadget.xml"),
             ListFile(Entry("0", "z", name) + Entry("0", "a", name) + Entry("0", "gadget", "x")));
  ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), name));
  // The entry keeps its place, filed under its old key.
  EXPECT_EQ(
      ReadBytes(folder.Native("engadget.xml")),
      ListFile(Entry("1", "gadget", name) + Entry("0", "gadget", "x") + Entry("0", "z", name)));
}

TEST(RegisterGadget, AnEmptyNameIsAGadgetLikeAnyOther) {
  TestFolder folder{"store"};
  WriteBytes(folder.Native("engadget.xml"), ListFile(Entry("0", "gadget", "a")));
  ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), ""));
  const std::string added = ListFile(Entry("1", "gadget", "") + Entry("0", "gadget", "a"));
  EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), added);
  // Read back, it is an entry of that name, filed under "gadget/".
  ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), ""));
  EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), added);
}

TEST(RegisterGadget, ANewNameThatIsTheKeyOfAnEntryFails) {
  TestFolder folder{"store"};
  const std::string list = ListFile(Entry("0", "a", "b") + Entry("0", "x", "a/c"));
  WriteBytes(folder.Native("engadget.xml"), list);
  // "a/b" names no entry, but is the key of the first one: it is refused.
  EXPECT_FALSE(RegisterGadget(disk, folder.Program("engadget.xml"), "a/b"));
  EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), list);
  // "a/c" names the second entry, under another key: that one is opened.
  ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), "a/c"));
  EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")),
            ListFile(Entry("0", "a", "b") + Entry("1", "gadget", "a/c")));
}

TEST(RegisterGadget, EntriesBeforeALateDeclarationAreReadUnderIt) {
  // "ダミー" in UTF-8, then a declaration of Shift_JIS: the bytes stay as
  // they are. Without the declaration they are converted.
  const std::string utf8 = "\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC";
  TestFolder folder{"store"};
  WriteBytes(folder.Native("engadget.xml"),
             "<EnableGadget>" + utf8 + "</EnableGadget><?xml encoding='Shift_JIS'?>");
  ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), "clock"));
  EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")),
            ListFile(Entry("0", "", utf8) + Entry("1", "gadget", "clock")));

  WriteBytes(folder.Native("engadget.xml"), "<EnableGadget>" + utf8 + "</EnableGadget>");
  ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), "clock"));
  EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")),
            ListFile(Entry("0", "", "\x83\x5F\x83\x7E\x81\x5B") + Entry("1", "gadget", "clock")));
}

TEST(RegisterGadget, DamagedListIsLeftByteForByte) {
  const std::string damaged[] = {
      "",
      "not a list <",
      ListFile(Entry("1", "gadget", "a") + Entry("1", "gadget", "b")).substr(0, 100),
      "<EnableGadgets></EnableGadget>",
      Utf16(ListFile(Entry("1", "gadget", "a"))),
  };
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes);
    TestFolder folder{"store"};
    WriteBytes(folder.Native("engadget.xml"), bytes);
    EXPECT_FALSE(RegisterGadget(disk, folder.Program("engadget.xml"), "clock"));
    EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), bytes);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"engadget.xml"});
  }
}

// Fault: every failure was told as one cause, so that a list that is there
// but is no list read as one that could not be written. Each failure now
// tells its own, and the list stays byte for byte.
TEST(RegisterGadget, AFailureTellsItsCause) {
  using platform::FileProblem;
  const std::string good = ListFile(Entry("0", "gadget", "a"));
  struct Case {
    const char* what;
    std::string list;
    int failCall;  // of the disk, 0 for none
    FileProblem failWith;
    FileProblem expected;
  };
  const Case cases[] = {
      {"empty", "", 0, FileProblem::Other, FileProblem::Unreadable},
      {"UTF-16", Utf16(good), 0, FileProblem::Other, FileProblem::Unreadable},
      {"garbage", std::string("\x89PNG\r\n\x1A\n\0\x01<\xFF>", 13), 0, FileProblem::Other,
       FileProblem::Unreadable},
      {"cut short", good.substr(0, good.size() - 3), 0, FileProblem::Other,
       FileProblem::Unreadable},
      {"nested past the bound",
       kDecl + Repeat("<EnableGadgets>", 300) + Repeat("</EnableGadgets>", 300), 0,
       FileProblem::Other, FileProblem::Unreadable},
      {"an entry with too many attributes",
       ListFile("<EnableGadget" + Repeat(" isOpen='1'", 300) + ">a</EnableGadget>"), 0,
       FileProblem::Other, FileProblem::Unreadable},
      {"the new list cannot be begun", good, 1, FileProblem::ReadOnly, FileProblem::ReadOnly},
      {"the new list cannot be written", good, 2, FileProblem::DiskFull, FileProblem::DiskFull},
      {"the new list cannot be put in place", good, 3, FileProblem::InUse, FileProblem::InUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder{"store"};
    WriteBytes(folder.Native("engadget.xml"), c.list);
    test::FailingDisk failing(c.failCall, c.failWith);
    FileProblem problem = FileProblem::Other;
    EXPECT_FALSE(RegisterGadget(failing, folder.Program("engadget.xml"), "clock", &problem));
    EXPECT_EQ(problem, c.expected);
    EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), c.list);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"engadget.xml"});
  }

  // A list in a folder that does not exist.
  TestFolder folder{"store"};
  FileProblem problem = FileProblem::Other;
  EXPECT_FALSE(
      RegisterGadget(disk, folder.Program("no-folder") + "\\engadget.xml", "clock", &problem));
  EXPECT_EQ(problem, FileProblem::NotFound);
}

TEST(RegisterGadget, UnreadableListFails) {
  TestFolder folder{"store"};
  fs::create_directory(folder.Native("engadget.xml"));
  EXPECT_FALSE(RegisterGadget(disk, folder.Program("engadget.xml"), "clock"));
  EXPECT_TRUE(fs::is_directory(folder.Native("engadget.xml")));
}

// Every call of a registration fails in turn: an existing list stays as it
// was, a missing one stays missing, and no new file is left beside them.
TEST(RegisterGadget, FailingAnyCallLeavesTheListAsItWas) {
  const std::string old = ListFile(Entry("0", "gadget", "a"));
  int calls = 0;
  {
    TestFolder folder{"store"};
    WriteBytes(folder.Native("engadget.xml"), old);
    test::FailingDisk counting;
    ASSERT_TRUE(RegisterGadget(counting, folder.Program("engadget.xml"), "clock"));
    calls = counting.calls();
  }
  ASSERT_EQ(calls, 3);  // begin, write, commit
  for (int n = 1; n <= calls; ++n) {
    TestFolder folder{"store"};
    WriteBytes(folder.Native("engadget.xml"), old);
    test::FailingDisk existing(n), missing(n);
    EXPECT_FALSE(RegisterGadget(existing, folder.Program("engadget.xml"), "clock"))
        << existing.Describe(n);
    EXPECT_FALSE(RegisterGadget(missing, folder.Program("other.xml"), "clock"))
        << missing.Describe(n);
    EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), old) << existing.Describe(n);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"engadget.xml"}) << existing.Describe(n);
  }
}

TEST(RegisterGadget, UnwritableListFails) {
  TestFolder folder{"store"};
  const std::string old = ListFile(Entry("0", "gadget", "a"));
  WriteBytes(folder.Native("engadget.xml"), old);
  // The write of the new list fails.
  test::FailingDisk failing(2), failingToo(2);
  const bool existing = RegisterGadget(failing, folder.Program("engadget.xml"), "clock");
  const bool missing = RegisterGadget(failingToo, folder.Program("other.xml"), "clock");
  EXPECT_EQ(failing.names().at(1), "Write");
  EXPECT_FALSE(existing);
  EXPECT_FALSE(missing);
  EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), old);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"engadget.xml"});

  // A list in a folder that does not exist cannot be written either.
  EXPECT_FALSE(RegisterGadget(disk, folder.Program("no-folder") + "\\engadget.xml", "clock"));
}

}  // namespace
}  // namespace tovik
