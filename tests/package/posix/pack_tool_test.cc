// tovik-pack as its users run it: through a POSIX shell, as the Linux tree
// builds it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "package/pack_archive.h"
#include "package/pack_check.h"
#include "tests/package/pack_test_util.h"
#include "tests/platform/platform_test_util.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::ArchiveBuilder;
using test::Put32;
using test::ReadBytes;
using test::TestFolder;
using test::Tree;
using test::WriteBytes;

// The status is the exit code, or -1 when the shell could not be started or did not exit normally.
// No case expects -1, so such a run fails its test.
struct ToolRun {
  int status;
  std::string out;  // stdout and stderr together
};

// Runs the tool with the arguments pasted into a shell command as they are, so a caller has to put
// paths through Quote. That wraps them in single quotes and escapes nothing, so a path that itself
// holds a single quote would break the command.
ToolRun Tool(const std::string& args) {
  // stderr joins stdout in the one pipe, so a test that expects empty output or a single line also
  // sees stray messages on either stream.
  std::string command = std::string("'") + TOVIK_PACK_TOOL + "' " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ToolRun run{-1, ""};
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // The output is read to its end before this wait. Closing the pipe earlier could end a tool that
  // is still writing by SIGPIPE and lose its exit code.
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Built by appending: GCC 12 at -O3 misreads "'" + std::string as an
// overlapping copy (a false -Wrestrict).
std::string Quote(const fs::path& p) { return std::string("'").append(p.string()).append("'"); }

// Counts line breaks, so a last line without one does not count. A result of 1 therefore also
// means that the message ended its line, unless text follows the break.
size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(TovikPack, CreateThenExtractGivesBackTheTree) {
  // The tool inherits the environment of the test. A value set by the machine that runs the tests
  // would replace the fixed stamp and fail the checks for 1980 below.
  test::ScopedEnv noEpoch("SOURCE_DATE_EPOCH", std::nullopt);
  TestFolder temp{"package"};
  fs::path src = temp.path() / ("Gadget" + test::kSoUtf8);
  fs::create_directories(src / "img" / "deep");
  fs::create_directories(src / "empty folder");
  fs::create_directories(src / test::kHyoUtf8);
  WriteBytes(src / "gadget.xml", "<gadget/>");
  // 307,203 bytes, an odd length with a tail unlike the rest, so that a copy that loses or repeats
  // its last piece differs from the source.
  WriteBytes(src / "img" / "big.bin", std::string(300 * 1024, 'x') + "end");
  // An empty file and, above, an empty folder have no data of their own to carry them through the
  // archive. They survive the round trip only through their entries.
  WriteBytes(src / "img" / "deep" / "empty", "");
  WriteBytes(src / test::kHyoUtf8 / (test::kSoUtf8 + ".txt"), "so");
  auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(src / "gadget.xml", stamp);
  fs::path archive = temp.path() / "out.pack";

  ToolRun create = Tool("create " + Quote(src) + " -o " + Quote(archive));
  ASSERT_EQ(create.status, 0) << create.out;
  EXPECT_EQ(create.out, "");
  ToolRun check = Tool("check " + Quote(archive));
  EXPECT_EQ(check.status, 0) << check.out;

  // Folders come before their contents, the items of a folder in name order.
  ToolRun list = Tool("list " + Quote(archive));
  ASSERT_EQ(list.status, 0) << list.out;
  std::string top = "Gadget" + test::kSoUtf8;
  std::vector<std::string> names;
  for (size_t at = 0; at < list.out.size();) {
    size_t end = list.out.find('\n', at);
    // A name starts at column 25: one letter for the kind, a space, ten columns of size, a space,
    // ten columns of offset and two spaces make 1 + 1 + 10 + 1 + 10 + 2 = 25.
    names.push_back(list.out.substr(at + 25, end - at - 25));
    at = end + 1;
  }
  std::vector<std::string> expected = {top,
                                       top + "\\empty folder",
                                       top + "\\gadget.xml",
                                       top + "\\img",
                                       top + "\\img\\big.bin",
                                       top + "\\img\\deep",
                                       top + "\\img\\deep\\empty",
                                       top + "\\" + test::kHyoUtf8,
                                       top + "\\" + test::kHyoUtf8 + "\\" + test::kSoUtf8 + ".txt"};
  EXPECT_EQ(names, expected);

  // The stored fields: attributes, sizes, names in Shift_JIS, time stamps.
  PackArchive reader;
  reader.SetPath(platform::ProgramPath(archive.string()));
  ASSERT_TRUE(reader.ReadIndex());
  // The size worked out from the index has to match the file on disk, so neither missing data nor
  // extra bytes at the end go unnoticed.
  EXPECT_EQ(reader.totalSize(), fs::file_size(archive));
  // The positions 0 and 2 rest on the order just checked: the top folder, the empty folder, then
  // gadget.xml.
  const PackFile& folder = *reader.entries()[0];
  const PackFile& xml = *reader.entries()[2];
  EXPECT_EQ(folder.attributes, 0x10);
  // The reader keeps the name in the bytes of the archive, while the listing above showed the same
  // name in UTF-8.
  EXPECT_EQ(folder.name, "Gadget" + test::kSo);
  EXPECT_EQ(xml.attributes, 0x20);
  EXPECT_EQ(xml.dataSize, 9u);
  char line[200];
  // Built from the index that was read here, so the size and offset that the tool prints are held
  // against the stored ones: 9 is the length of "<gadget/>".
  std::snprintf(line, sizeof line, "f %10u %10u  %s\\gadget.xml\n", 9u, xml.dataOffset,
                top.c_str());
  EXPECT_NE(list.out.find(line), std::string::npos) << list.out;
  // The file's own time, 400 days back, is not packed: every entry carries
  // the fixed stamp, or the moment that SOURCE_DATE_EPOCH gives.
  for (const auto& entry : reader.entries()) {
    EXPECT_EQ(entry->firstTime.year, 1980) << entry->name;
    EXPECT_EQ(entry->secondTime.year, 1980) << entry->name;
  }
  {
    test::ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");  // 2023-11-14 22:13:20
    const fs::path epochArchive = temp.path() / "epoch.pack";
    ASSERT_EQ(Tool("create " + Quote(src) + " -o " + Quote(epochArchive)).status, 0);
    PackArchive epochReader;
    epochReader.SetPath(platform::ProgramPath(epochArchive.string()));
    ASSERT_TRUE(epochReader.ReadIndex());
    const PackFile& stamped = *epochReader.entries()[2];
    // Both times of an entry take the same moment, so the year is read from one and the day and
    // second from the other.
    EXPECT_EQ(stamped.firstTime.year, 2023);
    EXPECT_EQ(stamped.secondTime.day, 14);
    EXPECT_EQ(stamped.secondTime.second, 20);
    // Overrides the epoch above until the end of the block. A value that is no number has to stop
    // the tool with a message, not fall back to the fixed stamp.
    test::ScopedEnv bad("SOURCE_DATE_EPOCH", "yesterday");
    ToolRun refused = Tool("create " + Quote(src) + " -o " + Quote(temp.path() / "bad.pack"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out,
              "tovik-pack: SOURCE_DATE_EPOCH: \"yesterday\" is not a number of "
              "seconds since 1970-01-01 UTC\n");
    EXPECT_FALSE(fs::exists(temp.path() / "bad.pack"));
  }

  fs::path dest = temp.path() / "dest";
  fs::create_directory(dest);
  ToolRun extract = Tool("extract " + Quote(archive) + " " + Quote(dest));
  ASSERT_EQ(extract.status, 0) << extract.out;
  // Compares whole trees, so an item that is missing, added or changed fails the test, the empty
  // folder and the empty file included.
  EXPECT_EQ(Tree(dest / top), Tree(src));

  // "." names the folder by its own name.
  fs::path cwd = fs::current_path();
  // The working directory belongs to the whole process and the tool inherits it. It is put back
  // before the status is asserted, because a failing ASSERT leaves the test at once and later
  // tests would start in a folder that may be gone.
  fs::current_path(src);
  ToolRun dot = Tool("create . -o " + Quote(temp.path() / "dot.pack"));
  fs::current_path(cwd);
  ASSERT_EQ(dot.status, 0) << dot.out;
  // Equal bytes show two things: "." was stored under the folder's real name, and packing the same
  // tree again gives the same archive. This needs SOURCE_DATE_EPOCH unset again after the block
  // above, since the first archive was made without it.
  EXPECT_EQ(ReadBytes(temp.path() / "dot.pack"), ReadBytes(archive));
}

TEST(TovikPack, CreateRefusesWhatItCannotPackAndLeavesNoArchive) {
  struct Case {
    const char* what;
    // Adds the one offending item to a source folder that is otherwise fit to pack. The lambdas
    // capture nothing, which is what lets them convert to a plain function pointer.
    void (*make)(const fs::path& src);
    const char* message;
  };
  const Case cases[] = {
      {"link", [](const fs::path& s) { fs::create_symlink("a.txt", s / "link"); }, "is a link"},
      {"name outside the code page", [](const fs::path& s) { WriteBytes(s / "caf\xC3\xA9", ""); },
       "cannot be written in the local code page"},
      {"backslash in a name", [](const fs::path& s) { WriteBytes(s / "a\\b", ""); }, "backslash"},
      {"names differing in case", [](const fs::path& s) { WriteBytes(s / "A.TXT", ""); },
       "only in letter case"},
      // Full-width Ａ.txt beside ａ.txt, Greek Α beside α, Cyrillic folders
      // Д beside д: one item each on Windows.
      {"full-width names differing in case",
       [](const fs::path& s) {
         WriteBytes(s / "\xEF\xBC\xA1.txt", "");
         WriteBytes(s / "\xEF\xBD\x81.txt", "");
       },
       "only in letter case"},
      {"Greek names differing in case",
       [](const fs::path& s) {
         // Placed in the subfolder, so the comparison of names has to reach below the top of the
         // packed folder.
         WriteBytes(s / "sub" / "\xCE\x91", "");
         WriteBytes(s / "sub" / "\xCE\xB1", "");
       },
       "only in letter case"},
      {"Cyrillic folders differing in case",
       [](const fs::path& s) {
         fs::create_directory(s / "\xD0\x94");
         fs::create_directory(s / "\xD0\xB4");
       },
       "only in letter case"},
      {"link to a folder",
       [](const fs::path& s) { fs::create_directory_symlink("/", s / "sub" / "root"); },
       "is a link"},
      {"a device name of Windows", [](const fs::path& s) { WriteBytes(s / "sub" / "Aux.txt", ""); },
       "cannot be packed: a component is a device name of Windows"},
      {"a trailing dot", [](const fs::path& s) { fs::create_directory(s / "sub" / "x."); },
       "cannot be packed: a component ends in \".\""},
      {"a line break", [](const fs::path& s) { WriteBytes(s / "a\nb", ""); },
       "cannot be packed: the name holds a control character"},
  };
  for (const Case& c : cases) {
    TestFolder temp{"package"};
    fs::path src = temp.path() / "src";
    fs::create_directories(src / "sub");
    // Some rows lean on this setup: A.TXT clashes with this a.txt, the first link points to it,
    // and several rows put their item into sub.
    WriteBytes(src / "a.txt", "a");
    c.make(src);
    fs::path archive = temp.path() / "out.pack";
    // An archive that is already there must outlive a refused run, so the output cannot be emptied
    // or replaced before the whole folder is known to be packable.
    WriteBytes(archive, "older archive");
    ToolRun run = Tool("create " + Quote(src) + " -o " + Quote(archive));
    EXPECT_EQ(run.status, 1) << c.what;
    // For the name with a line break this also means that the break does not reach the message
    // raw, as it would make two lines of it.
    EXPECT_EQ(Lines(run.out), 1u) << c.what << ": " << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.what << ": " << run.out;
    EXPECT_EQ(ReadBytes(archive), "older archive") << c.what;
    size_t items = static_cast<size_t>(
        std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()));
    // The two items are src and out.pack. A third would be a temporary file that the refused run
    // did not clear away.
    EXPECT_EQ(items, 2u) << c.what << ": a partial archive was left";

    // The same refusal without an older archive: now no file at all may appear under the output's
    // name.
    fs::remove(archive);
    run = Tool("create " + Quote(src) + " -o " + Quote(archive));
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(archive)) << c.what;
  }
}

// An archive named after a packed file replaced the author's file by the
// archive, exit 0; one inside the packed folder grew the folder. Whatever
// names and links lead there, it is refused with one line naming both, and
// nothing changes.
TEST(TovikPack, AnArchiveOverAPackedFileOrInsideThePackedFolderIsRefused) {
  struct Case {
    const char* folder;  // what is packed
    const char* output;
    const char* message;
  };
  const Case cases[] = {
      {"G", "G/data.txt", ": the archive would overwrite the packed file "},
      {"G", "G/sub/new.pack", ": the archive would lie inside the folder being packed, "},
      {"G", "to data", ": the archive would overwrite the packed file "},
      {"G", "second name", ": the archive would overwrite the packed file "},
      {"G", "to sub/new.pack", ": the archive would lie inside the folder being packed, "},
      {"G/sub/..", "G/new.pack", ": the archive would lie inside the folder being packed, "},
      {"G/sub", "G/sub/data.txt", ": the archive would lie inside the folder being packed, "},
  };
  for (const Case& c : cases) {
    TestFolder temp{"package"};
    const fs::path root = temp.path();
    fs::create_directories(root / "G" / "sub");
    WriteBytes(root / "G" / "data.txt", "the author's file");
    WriteBytes(root / "G" / "sub" / "more.txt", "more");
    // The targets of both symbolic links are relative and so resolve from the folder that holds
    // the links, here root.
    fs::create_symlink("G/data.txt", root / "to data");
    fs::create_directory_symlink("G/sub", root / "to sub");
    // A hard link has a path of its own that leads nowhere else, so resolving paths cannot show
    // that it is data.txt. Only the identity of the file can.
    fs::create_hard_link(root / "G" / "data.txt", root / "second name");
    // Taken after the links are made, over the whole root, so the comparison at the end catches an
    // overwritten file, a grown folder and a leftover beside it alike.
    const auto before = Tree(root);
    ToolRun run = Tool("create " + Quote(root / c.folder) + " -o " + Quote(root / c.output));
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_EQ(Lines(run.out), 1u) << c.output << ": " << run.out;
    // The message has to name the output as the user gave it, for example "to data", and not the
    // file that the link leads to.
    EXPECT_NE(run.out.find((root / c.output).string() + c.message), std::string::npos)
        << c.output << ": " << run.out;
    EXPECT_NE(run.out.find("; nothing is written"), std::string::npos) << run.out;
    EXPECT_EQ(Tree(root), before) << c.output;
  }
  // Beside the folder, and over an older archive there, it packs as before.
  TestFolder temp{"package"};
  fs::create_directories(temp.path() / "G");
  WriteBytes(temp.path() / "G" / "data.txt", "data");
  WriteBytes(temp.path() / "G.pack", "older archive");
  ToolRun run = Tool("create " + Quote(temp.path() / "G") + " -o " + Quote(temp.path() / "G.pack"));
  EXPECT_EQ(run.status, 0) << run.out;
  // "AP" is how an archive begins, so the text "older archive" was really replaced.
  EXPECT_EQ(ReadBytes(temp.path() / "G.pack").substr(0, 2), "AP");
}

// Where the author keeps the add-on is no name of the archive: the folder to
// pack, the archive and the destination may lie below folders that the local
// code page cannot name (é, an emoji, Cyrillic). Only the top folder's own
// name goes into the archive, and only it must fit.
TEST(TovikPack, LocationsOutsideTheCodePageWereRefused) {
  TestFolder temp{"package"};
  const fs::path above = temp.path() / "caf\xC3\xA9 \xF0\x9F\x98\x80 \xD0\x94\xD0\xBE\xD0\xBC";
  const fs::path src = above / ("Gadget" + test::kSoUtf8);
  fs::create_directories(src / "img");
  fs::create_directories(above / "out");
  WriteBytes(src / "img" / "a.png", "png");
  const fs::path archive = above / "g.pack";
  ToolRun create = Tool("create " + Quote(src) + " -o " + Quote(archive));
  ASSERT_EQ(create.status, 0) << create.out;
  ToolRun list = Tool("list " + Quote(archive));
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("Gadget" + test::kSoUtf8 + "\\img\\a.png\n"), std::string::npos)
      << list.out;
  ToolRun check = Tool("check " + Quote(archive));
  EXPECT_EQ(check.status, 0) << check.out;
  // The whole output is compared, so the path has to come back in UTF-8 unchanged, with no
  // character of it replaced.
  EXPECT_EQ(check.out, archive.string() + ": no problems\n");
  ToolRun extract = Tool("extract " + Quote(archive) + " " + Quote(above / "out"));
  ASSERT_EQ(extract.status, 0) << extract.out;
  EXPECT_EQ(ReadBytes(above / "out" / ("Gadget" + test::kSoUtf8) / "img" / "a.png"), "png");

  // The folder named "café ..." would be the top entry: refused, named.
  ToolRun top = Tool("create " + Quote(above) + " -o " + Quote(temp.path() / "x.pack"));
  EXPECT_EQ(top.status, 1);
  EXPECT_EQ(top.out, "tovik-pack: " + above.string() + ": the folder's name \"" +
                         above.filename().string() +
                         "\" cannot be written in the local code page\n");
  EXPECT_FALSE(fs::exists(temp.path() / "x.pack"));
}

TEST(TovikPack, UsageAndErrorsAreOneLineWithAnExitCode) {
  TestFolder temp{"package"};
  WriteBytes(temp.path() / "junk", "not an archive at all");
  // Status 2 stands for a command line that cannot be run, 1 for work that failed. The command
  // line is judged first: "extract" with junk alone gives 2 for the missing destination, and with
  // a destination it gives 1 for the file that is no archive.
  const std::pair<std::string, int> cases[] = {
      {"", 2},
      {"frobnicate", 2},
      {"create", 2},
      {"create " + Quote(temp.path()), 2},
      {"create a b -o c", 2},
      {"create " + Quote(temp.path() / "missing") + " -o " + Quote(temp.path() / "x.pack"), 1},
      {"list", 2},
      {"list " + Quote(temp.path() / "missing"), 1},
      {"list " + Quote(temp.path() / "junk"), 1},
      {"extract " + Quote(temp.path() / "junk"), 2},
      {"extract " + Quote(temp.path() / "junk") + " " + Quote(temp.path()), 1},
      {"check " + Quote(temp.path() / "missing"), 1},
  };
  for (const auto& [args, status] : cases) {
    ToolRun run = Tool(args);
    EXPECT_EQ(run.status, status) << args;
    EXPECT_EQ(Lines(run.out), 1u) << args << ": " << run.out;
    // rfind with position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(run.out.rfind("tovik-pack: ", 0), 0u) << run.out;
  }
  // Asking for help has to win over missing arguments: "create" alone gives 2 above, but "create
  // --help" gives 0.
  for (const char* command :
       {"--help", "create --help", "list -h", "check --help", "extract --help"}) {
    ToolRun run = Tool(command);
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.out.rfind("usage: tovik-pack", 0), 0u) << run.out;
  }
}

TEST(TovikPack, OptionsTakeTheUsualFormsAndDoubleDashEndsThem) {
  TestFolder temp{"package"};
  fs::create_directories(temp.path() / "G");
  WriteBytes(temp.path() / "G" / "a.txt", "a");
  // Three spellings of one option: the value after "=", the value joined to the short letter, and
  // "--out", a shortened form of --output.
  for (const std::string& output :
       {"--output=" + Quote(temp.path() / "one.pack"), "-o" + Quote(temp.path() / "two.pack"),
        "--out " + Quote(temp.path() / "three.pack")}) {
    ToolRun run = Tool("create " + Quote(temp.path() / "G") + " " + output);
    EXPECT_EQ(run.status, 0) << output << ": " << run.out;
  }
  // Equal bytes show that each spelling led to the same work, and that the name of the output does
  // not get into the archive.
  EXPECT_EQ(ReadBytes(temp.path() / "one.pack"), ReadBytes(temp.path() / "two.pack"));
  EXPECT_EQ(ReadBytes(temp.path() / "one.pack"), ReadBytes(temp.path() / "three.pack"));
  // An archive whose name begins with "-" after "--".
  fs::copy_file(temp.path() / "one.pack", temp.path() / "-x.pack");
  ToolRun run = Tool("list -- " + Quote(temp.path() / "-x.pack"));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("a.txt"), std::string::npos) << run.out;
}

TEST(TovikPack, ExtractStopsWithTheReason) {
  TestFolder temp{"package"};
  // The good entry comes first, so the test can tell stopping at the bad entry from refusing the
  // whole archive beforehand.
  WriteBytes(temp.path() / "evil.pack",
             ArchiveBuilder().File("ok.txt", "ok").File("..\\evil", "x").Build());
  fs::path dest = temp.path() / "dest";
  fs::create_directory(dest);
  ToolRun run = Tool("extract " + Quote(temp.path() / "evil.pack") + " " + Quote(dest));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("name leaves the destination: ..\\evil"), std::string::npos) << run.out;
  // What was extracted before the bad entry stays: the tool does not undo it. From dest, "..\evil"
  // would have landed in the folder above, which is looked at next.
  EXPECT_TRUE(fs::exists(dest / "ok.txt"));
  EXPECT_FALSE(fs::exists(temp.path() / "evil"));
}

// Fault 6: check passed names that extraction cannot create as they stand,
// and different names that land on one file.
TEST(CheckPackArchive, RefusesNamesThatCannotBeCreatedOrThatLandOnOneFile) {
  TestFolder temp{"package"};
  fs::path file = temp.path() / "a.pack";
  // Each call overwrites the same file, so a result belongs to the bytes just passed and not to an
  // earlier archive.
  auto check = [&](const std::string& bytes) {
    WriteBytes(file, bytes);
    return Tool("check " + Quote(file));
  };

  // The fuzzer's archive: a file named "ｼ.x\\." in a wrong header, which
  // check used to blame on the header alone.
  const char fuzzed[] =
      "AP\x00\x00\x14\x00\xFF\x00\x01\x00\x00\x00\x02\x00\x00\x00\x7E\x00\x00\x00"
      "\x10\x00\xE8\x07\x05\x00\x03\x00\x0F\x00\x0C\x00\x00\x00\x00\x00\x00\x00"
      "\xE8\x07\x05\x00\x03\x00\x0F\x00\x0C\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x7D\x00\x00\x00\x02\x00\x00\x00G\x00"
      "\x20\x00\xE8\x07\x05\x00\x03\x00\x0F\x00\x0C\x00\x00\x00\x00\x00\x00\x00"
      "\xE8\x07\x05\x00\x03\x00\x0F\x00\x0C\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x01\x00\x00\x00\x7D\x00\x00\x00\x07\x00\x00\x00\xBC.x\\\\.\x00x";
  // The length is given because the bytes hold zeros: a string made from the pointer alone would
  // end at the first one. The 1 taken off is the terminator that the compiler adds.
  std::string bytes(fuzzed, sizeof fuzzed - 1);
  // Guards the literal above. A hex escape swallows all hex digits that follow it, so a careless
  // edit can change the length without any error.
  ASSERT_EQ(bytes.size(), 126u);
  ToolRun run = check(bytes);
  EXPECT_EQ(run.status, 1);
  // The message shows the name in UTF-8, where the single byte BC becomes three. The empty
  // component is the one between the two backslashes.
  EXPECT_NE(run.out.find("entry 2 \"\xEF\xBD\xBC.x\\\\.\": a component is empty"),
            std::string::npos)
      << run.out;
  // With the header put right, the name has to be the one thing left to report, hence the single
  // line below.
  Put32(&bytes, 4, 20);
  run = check(bytes);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.out), 1u) << run.out;

  struct Case {
    const char* what;
    ArchiveBuilder archive;
    // Looked for anywhere in the output. Archive names are given in the bytes of the code page and
    // expected in UTF-8, so 82 60 in a row comes back as EF BC A1.
    const char* expected;
  };
  // Entries count from 1 in the order they are added, so after Folder("G") two files are entries 2
  // and 3. Of two clashing names the later one is blamed and the earlier one named as its partner.
  const Case cases[] = {
      {"trailing \".\"", ArchiveBuilder().Folder("G").Folder("G\\x").File("G\\x\\.", "f"),
       "entry 3 \"G\\x\\.\": a component is \".\""},
      {"trailing separator", ArchiveBuilder().Folder("G").Folder("G\\x").File("G\\x\\", "f"),
       "entry 3 \"G\\x\\\": a component is empty"},
      {"middle dots",
       ArchiveBuilder().Folder("G").File("G\\\x81\x45", "1").File("G\\\x85\x40", "2"),
       "entry 3 \"G\\\xE3\x83\xBB\": the name holds bytes that are no characters"},
      {"middle dots, the other", ArchiveBuilder().Folder("G").File("G\\\x86\x40", "3"),
       "entry 2 \"G\\\xE3\x83\xBB\": the name holds bytes that are no characters"},
      {"separators spelled two ways", ArchiveBuilder().Folder("G").File("G/a", "").File("G\\A", ""),
       "entry 3 \"G\\A\": the same name as entry 2 \"G/a\""},
      // Names that NTFS takes as one: full-width Ａ.txt and ａ.txt, Greek Α
      // and α, Cyrillic folders Д and д, Roman numerals Ⅰ and ⅰ.
      {"full-width letters",
       ArchiveBuilder().Folder("G").File("G\\\x82\x60.txt", "1").File("G\\\x82\x81.txt", "2"),
       "entry 3 \"G\\\xEF\xBD\x81.txt\": the same name as entry 2 \"G\\\xEF\xBC\xA1.txt\""},
      {"Greek letters",
       ArchiveBuilder().Folder("G").File("G\\\x83\x9F.txt", "1").File("G\\\x83\xBF.txt", "2"),
       "entry 3 \"G\\\xCE\xB1.txt\": the same name as entry 2 \"G\\\xCE\x91.txt\""},
      {"Cyrillic folders", ArchiveBuilder().Folder("G").Folder("G\\\x84\x44").Folder("G\\\x84\x74"),
       "entry 3 \"G\\\xD0\xB4\": the same name as entry 2 \"G\\\xD0\x94\""},
      {"Roman numerals",
       ArchiveBuilder().Folder("G").File("G\\\x87\x54", "1").File("G\\\xFA\x40", "2"),
       "entry 3 \"G\\\xE2\x85\xB0\": the same name as entry 2 \"G\\\xE2\x85\xA0\""},
      {"a line break", ArchiveBuilder().Folder("G").File("G\\a\nb", ""),
       "entry 2 \"G\\a\\x0Ab\": the name holds a control character"},
      {"a device name", ArchiveBuilder().Folder("G").File("G\\aux.txt", ""), "device name"},
      {"a folder that is a file", ArchiveBuilder().File("G", "").File("G\\f", ""),
       "entry 2 \"G\\f\": its folder is a file in entry 1 \"G\""},
  };
  for (const Case& c : cases) {
    run = check(c.archive.Build());
    EXPECT_EQ(run.status, 1) << c.what;
    // One fault must give one line. Both "middle dots" names read the same in UTF-8, yet the
    // second may be reported for its bytes alone and not also as a duplicate of the first.
    EXPECT_EQ(Lines(run.out), 1u) << c.what << ":\n" << run.out;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.what << ":\n" << run.out;
  }
}

// Looks at the exit code alone: a script that runs the check relies on it, whatever the message
// says.
TEST(CheckPackArchive, TheToolFailsOnWhatTheCheckerReports) {
  TestFolder temp{"package"};
  fs::path file = temp.path() / "a.pack";
  WriteBytes(file, "AP\x00\x00");
  ToolRun run = Tool("check " + Quote(file));
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace tovik
