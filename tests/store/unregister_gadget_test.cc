/*
 * Checks taking a gadget out of the list file, where a gadget is an entry with basename "gadget"
 * and exactly the asked name. The result has three outcomes: true with wasListed true when entries
 * were cut, true with wasListed false when there was nothing to cut, and false with a FileProblem
 * when the list could not be read or replaced. Expected files are compared as whole byte strings,
 * so a stray change anywhere in the list shows. Each case gets its own folder and its own disk,
 * because FailingDisk numbers its calls from the moment it is made.
 */
#include "store/unregister_gadget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/enabled_gadget_list.h"
#include "tests/store/store_test_util.h"

namespace tovik {
namespace {

// An entry as the list's writer writes it, open unless told.
std::string Entry(const std::string& basename, const std::string& name,
                  const std::string& isOpen = "1") {
  // The order differs from test::Entry, which takes isOpen first; all three are strings, so a
  // mix-up would still compile.
  return test::Entry(isOpen, basename, name);
}

namespace fs = std::filesystem;
using platform::FileProblem;
using test::kDecl;
using test::ListFile;
using test::ReadBytes;
using test::Repeat;
using test::TestFolder;
using test::Utf16;
using test::WriteBytes;

// "時計" in Shift_JIS and in UTF-8.
const std::string kClockSjis = "\x8E\x9E\x8Cv";
// A list declared as UTF-8 holds these bytes while the gadget is asked for by kClockSjis, so the
// match has to be made on the converted name, not on the raw bytes.
const std::string kClockUtf8 = "\xE6\x99\x82\xE8\xA8\x88";

// The gadget's entries go, and only their bytes: everything else in the
// list stays as it was written.
TEST(UnregisterGadget, CutsEveryEntryOfTheGadgetAndNothingElse) {
  // One entry is closed and one open, so the survivors show that isOpen is kept with either value.
  const std::string a = Entry("gadget", "a", "0"), b = Entry("gadget", "b");
  struct Case {
    const char* what;
    std::string list;
    std::string name;
    std::string expected;
  };
  // Tag and attribute names match in any case, so <enablegadget BASENAME=gadget> is cut, but the
  // values must match exactly: "Clock" and basename "Gadget" stay. An entry's name is its own text
  // joined across what is nested in it: "cl", then <x>, then "ock" gives "clock". Cutting that
  // entry also drops <x>, the comment and <y/>, and leaves just the entries a and b.
  const Case cases[] = {
      {"alone", ListFile(Entry("gadget", "clock")), "clock", ListFile("")},
      {"first", ListFile(Entry("gadget", "a") + b), "a", ListFile(b)},
      {"middle", ListFile(a + Entry("gadget", "clock", "0") + b), "clock", ListFile(a + b)},
      {"last", ListFile(a + Entry("gadget", "zz")), "zz", ListFile(a)},
      {"twice", ListFile(Entry("gadget", "c") + a + Entry("gadget", "c", "0")), "c", ListFile(a)},
      {"another basename stays",
       ListFile(Entry("", "clock") + Entry("gadget", "clock") + Entry("z", "clock")), "clock",
       ListFile(Entry("", "clock") + Entry("z", "clock"))},
      // Registration finds its entry by the name byte for byte.
      {"a name in another case stays",
       ListFile(Entry("gadget", "Clock") + Entry("gadget", "clock") + Entry("Gadget", "clock")),
       "clock", ListFile(Entry("gadget", "Clock") + Entry("Gadget", "clock"))},
      {"a name with references",
       ListFile(Entry("gadget", "a&amp;b") + a + Entry("gadget", "a&AMP;b")), "a&b", ListFile(a)},
      {"a Shift_JIS name", ListFile(a + Entry("gadget", kClockSjis)), kClockSjis, ListFile(a)},
      {"a UTF-8 name in a UTF-8 list",
       "<?xml version='1.0' encoding='UTF-8'?><l>" + Entry("gadget", kClockUtf8) + a + "</l>",
       kClockSjis, "<?xml version='1.0' encoding='UTF-8'?><l>" + a + "</l>"},
      {"an entry before the declaration",
       Entry("gadget", kClockSjis) + "<?xml encoding='Shift_JIS'?>" + a, kClockSjis,
       "<?xml encoding='Shift_JIS'?>" + a},
      {"comments, odd whitespace and case kept",
       "<?xml version='1.0'  encoding=\"Shift_JIS\"?>\r\n<!-- mine -->\r\n<EnableGadgets >\r\n"
       "\t<EnableGadget  basename='gadget'\r\n isOpen=\"1\" >clock</EnableGadget>\r\n"
       "\t<!-- <EnableGadget basename=\"gadget\">clock</EnableGadget> -->\r\n"
       "\t<enablegadget BASENAME=gadget>clock</ENABLEGADGET>"
       "<EnableGadget ISOPEN='0' BaseName=\"gadget\">a</EnableGadget>\r\n"
       "\t<EnableGadget basename='gadget'/>\r\n</EnableGadgets>\r\n",
       "clock",
       "<?xml version='1.0'  encoding=\"Shift_JIS\"?>\r\n<!-- mine -->\r\n<EnableGadgets >\r\n"
       "\t\r\n"
       "\t<!-- <EnableGadget basename=\"gadget\">clock</EnableGadget> -->\r\n"
       "\t<EnableGadget ISOPEN='0' BaseName=\"gadget\">a</EnableGadget>\r\n"
       "\t<EnableGadget basename='gadget'/>\r\n</EnableGadgets>\r\n"},
      {"at the root", kDecl + Entry("gadget", "clock"), "clock", kDecl},
      // Only the entries inside a cut one stay of what it held.
      {"entries inside the gadget's stay",
       ListFile("<EnableGadget basename=\"gadget\">cl<x>" + a + "</x>ock<!-- c --><y/>" + b +
                "</EnableGadget>"),
       "clock", ListFile(a + b)},
      {"the gadget inside another entry",
       ListFile("<EnableGadget basename=\"o\">x" + Entry("gadget", "clock") + "y</EnableGadget>"),
       "clock", ListFile("<EnableGadget basename=\"o\">xy</EnableGadget>")},
      {"the gadget inside an entry inside the gadget",
       ListFile("<EnableGadget basename=\"gadget\">clock<EnableGadget basename=\"o\">x" +
                Entry("gadget", "clock") + "</EnableGadget></EnableGadget>"),
       "clock", ListFile("<EnableGadget basename=\"o\">x</EnableGadget>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder{"store"};
    WriteBytes(folder.Native("engadget.xml"), c.list);
    platform::RealDisk disk;
    // Starts as the opposite of what is expected, so that a call that never sets it fails the
    // test.
    bool wasListed = false;
    ASSERT_TRUE(UnregisterGadget(disk, folder.Program("engadget.xml"), c.name, &wasListed));
    EXPECT_TRUE(wasListed);
    EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), c.expected);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"engadget.xml"});
  }
}

// A list that the list's own writer made, with the gadget cut out, is the
// list it writes without the gadget.
TEST(UnregisterGadget, AWrittenListCutIsTheListWrittenWithoutTheEntry) {
  const std::string names[] = {"a", "a&b", "<q\"'>", kClockSjis, "", "clock"};
  for (const std::string& gone : names) {
    SCOPED_TRACE(gone);
    // Both lists are filled in one loop and share the entry objects, so they can differ only by
    // the entry left out.
    EnabledGadgetList with(""), without("");
    with.encoding = without.encoding = "Shift_JIS";
    for (const std::string& name : names) {
      for (const char* basename : {"gadget", "other"}) {
        auto entry = std::make_shared<EnabledGadget>(name);
        entry->basename = basename;
        // Mixes open and closed entries by name length: "clock" has 5 bytes and is closed,
        // kClockSjis has 4 and is open, as is the empty name.
        entry->isOpen = name.size() % 2 == 0;
        const std::string key = std::string(basename) + "/" + name;
        with.entries.emplace(key, entry);
        // The entry of the same name under "other" goes into both lists, since the cut must spare
        // it.
        if (name != gone || std::string(basename) != "gadget") without.entries.emplace(key, entry);
      }
    }
    std::string cut;
    // Works on bytes in memory, with no disk. Names such as "a&b" have to be found in the form the
    // writer gave them.
    ASSERT_EQ(CutGadgetEntries(with.Serialize(), gone, &cut), GadgetCut::Cut);
    EXPECT_EQ(cut, without.Serialize());
  }
}

// Without an entry of the gadget, or without a list, nothing is written: the
// disk is not called at all.
TEST(UnregisterGadget, AListWithoutTheGadgetIsNotWritten) {
  // Near misses: another case, another basename, a longer name, an entry inside a comment, one
  // with no text, and "clock/" with a trailing slash.
  const std::string lists[] = {
      ListFile(""),
      ListFile(Entry("gadget", "Clock") + Entry("other", "clock") + Entry("gadget", "clock2")),
      ListFile("<!-- " + Entry("gadget", "clock") + " --><EnableGadget basename='gadget'/>"),
      ListFile("<EnableGadget basename='gadget'>clock/</EnableGadget>"),
  };
  for (const std::string& list : lists) {
    SCOPED_TRACE(list);
    TestFolder folder{"store"};
    WriteBytes(folder.Native("engadget.xml"), list);
    test::FailingDisk recording;
    bool wasListed = true;
    ASSERT_TRUE(UnregisterGadget(recording, folder.Program("engadget.xml"), "clock", &wasListed));
    EXPECT_FALSE(wasListed);
    // Without a chosen call the recording disk fails nothing and just counts, so 0 means that no
    // replacement was even begun.
    EXPECT_EQ(recording.calls(), 0);
    EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), list);
  }

  // A missing list counts as a gadget that is not listed: the call succeeds and creates no file.
  TestFolder folder{"store"};
  test::FailingDisk recording;
  bool wasListed = true;
  ASSERT_TRUE(UnregisterGadget(recording, folder.Program("engadget.xml"), "clock", &wasListed));
  EXPECT_FALSE(wasListed);
  EXPECT_EQ(recording.calls(), 0);
  EXPECT_TRUE(folder.Names().empty());
}

// A file that is no list is kept as it is, whatever it holds: the journal
// may put it back, but nothing here may make it worse.
TEST(UnregisterGadget, AnUnreadableListIsKept) {
  const std::string good = ListFile(Entry("gadget", "clock"));
  // The third list gives its length, 13, because it holds a zero byte that would otherwise end the
  // string early. The last two are well formed but go past a bound of the reader, on nesting and
  // on attributes, although the gadget's entry is in them.
  const std::string lists[] = {
      "",
      Utf16(good),
      std::string("\x89PNG\r\n\x1A\n\0\x01<\xFF>", 13),
      good.substr(0, good.size() - 3),
      kDecl + Repeat("<EnableGadgets>", 300) + Entry("gadget", "clock") +
          Repeat("</EnableGadgets>", 300),
      ListFile("<EnableGadget" + Repeat(" isOpen='1'", 300) + " basename='gadget'>clock" +
               "</EnableGadget>"),
  };
  for (const std::string& list : lists) {
    // Shortened, as some of these lists repeat a piece 300 times.
    SCOPED_TRACE(list.substr(0, 60));
    TestFolder folder{"store"};
    WriteBytes(folder.Native("engadget.xml"), list);
    test::FailingDisk recording;
    bool wasListed = true;
    FileProblem problem = FileProblem::Other;
    EXPECT_FALSE(
        UnregisterGadget(recording, folder.Program("engadget.xml"), "clock", &wasListed, &problem));
    EXPECT_FALSE(wasListed);
    EXPECT_EQ(problem, FileProblem::Unreadable);
    EXPECT_EQ(recording.calls(), 0);
    EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), list);
  }

  // A list that cannot be opened at all.
  TestFolder folder{"store"};
  // A folder under the list's name exists but cannot be read as a file, which must not pass for a
  // missing list.
  fs::create_directory(folder.Native("engadget.xml"));
  platform::RealDisk disk;
  bool wasListed = true;
  EXPECT_FALSE(UnregisterGadget(disk, folder.Program("engadget.xml"), "clock", &wasListed));
  EXPECT_FALSE(wasListed);
  EXPECT_TRUE(fs::is_directory(folder.Native("engadget.xml")));
}

// Every call of the disk fails in turn: the list stays as it was, with the
// gadget still in it, no new file is left beside it, and the cause is told.
TEST(UnregisterGadget, FailingAnyCallLeavesTheListAsItWas) {
  // The gadget must be listed, or the disk would not be called and there would be nothing to fail.
  const std::string old = ListFile(Entry("gadget", "a", "0") + Entry("gadget", "clock"));
  int calls = 0;
  {
    TestFolder folder{"store"};
    WriteBytes(folder.Native("engadget.xml"), old);
    test::FailingDisk counting;
    bool wasListed = false;
    ASSERT_TRUE(UnregisterGadget(counting, folder.Program("engadget.xml"), "clock", &wasListed));
    ASSERT_TRUE(wasListed);
    calls = counting.calls();
  }
  // A lower bound is enough, as the loop below runs to the counted number and so covers further
  // calls too.
  ASSERT_GE(calls, 3);  // begin, write, commit
  for (int n = 1; n <= calls; ++n) {
    TestFolder folder{"store"};
    WriteBytes(folder.Native("engadget.xml"), old);
    // DiskFull is neither the disk's default problem nor the value that problem starts with, so
    // finding it proves that the cause was passed through.
    test::FailingDisk failing(n, FileProblem::DiskFull);
    bool wasListed = true;
    FileProblem problem = FileProblem::Other;
    EXPECT_FALSE(
        UnregisterGadget(failing, folder.Program("engadget.xml"), "clock", &wasListed, &problem))
        << failing.Describe(n);
    // False although the entry is in the list: wasListed is true only once the entry has really
    // been taken out.
    EXPECT_FALSE(wasListed) << failing.Describe(n);
    EXPECT_EQ(problem, FileProblem::DiskFull) << failing.Describe(n);
    EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")), old) << failing.Describe(n);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"engadget.xml"}) << failing.Describe(n);
  }
}

}  // namespace
}  // namespace tovik
