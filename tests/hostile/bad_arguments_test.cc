// Bad command lines for every tool: each ends with exactly one line on
// standard error and a non-zero exit status, never with a signal or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/hostile/tool_run.h"
#include "tests/maker/maker_test_util.h"
#include "tests/package/pack_test_util.h"

namespace tovik::hostile {
namespace {

namespace fs = std::filesystem;

// A command line whose form is right but whose file, folder or value cannot be used ends with this
// status. An argument of 100000 letters still counts here when it stands where a path, GUID or
// kind belongs.
constexpr int kFailure = 1;
// The command line itself is wrong: no command, an unknown command or option, or an option whose
// value is missing at the end of the line.
constexpr int kUsage = 2;

// One row of a table for ExpectOneLineEach. The label appears only in failure messages, so it
// should tell the rows of a table apart.
struct BadCall {
  std::string label;
  std::vector<std::string> argv;  // argv[0] is the tool
  // The exact exit status expected, not merely non-zero, so a row also fixes whether the tool
  // takes the mistake for a failure or for wrong usage.
  int status;
};

// Gives each test a folder with one usable item of each kind (source folder, archive, stub,
// descriptor) beside the unusable ones (FIFOs, a link loop, a text file). A row can then combine
// one bad argument with otherwise good ones, so that the bad one is what the tool must complain
// about.
class BadArguments : public ::testing::Test {
 protected:
  BadArguments() : root_(temp_.path()) {
    // img has to exist for the later row that writes G/img/a.pack: with its parent folder there,
    // that output can only be refused for lying inside the folder being packed.
    fs::create_directories(root_ / "G" / "img");
    test::WriteBytes(root_ / "G" / "gadget.xml", "<gadget/>");
    test::WriteBytes(root_ / "file.txt", "not an archive");
    test::WriteBytes(root_ / "good.pack", test::ArchiveBuilder().Folder("G").Build());
    test::WriteBytes(root_ / "stub", test::kBareProgram);
    // Carries both a title and a folder name, which is why the rows that pass --descriptor leave
    // out --title.
    test::WriteBytes(root_ / "descriptor.xml",
                     "<?xml version=\"1.0\" ?><exegadget><title>t</title>"
                     "<dirname>G</dirname></exegadget>");
    fs::create_directories(root_ / "folder");
    fs::create_directories(root_ / "destination");
    fs::create_directories(root_ / "out");
    fs::create_directories(root_ / "pictures");
    // Opening a FIFO to read blocks until someone opens it to write, and nobody here does. A tool
    // that simply opens it waits until RunTool kills it, and the row fails on hung.
    mkfifo(Path("fifo").c_str(), 0600);
    // Here the pictures folder itself is fine and the FIFO is one of the files in it, so the check
    // must be made for the single picture too.
    mkfifo(Path("pictures/bitmap140.bmp").c_str(), 0600);
    // The target is relative to the link's own folder, so the link leads to itself, and following
    // it fails with ELOOP instead of finding nothing.
    fs::create_symlink("loop", root_ / "loop");
  }

  // Only joins the name to the root. The item need not exist, and on Linux a backslash in the name
  // stays an ordinary character.
  std::string Path(const std::string& name) const { return (root_ / name).string(); }

  // tovik-mkinstaller with a stub and an output, and more.
  std::vector<std::string> Mk(const std::string& source, std::vector<std::string> more) const {
    // The good --stub and -o come first. A row that passes one of them again, such as "stub a
    // folder", tests its own value only if the later option counts.
    std::vector<std::string> argv = {TOVIK_MKINSTALLER_TOOL, source, "--stub",
                                     Path("stub"),           "-o",   Path("out/setup")};
    // The row's words go last so that {"--title"} alone really ends the command line with an
    // option lacking its value.
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  }

  // Runs the calls one after another in the same folders, so a file left behind by one call is
  // still there for the next. A tool that cannot be started ends this function at the ASSERT and
  // skips the remaining rows, but the calling test goes on with its own checks.
  void ExpectOneLineEach(const std::vector<BadCall>& calls) {
    for (const BadCall& call : calls) {
      SCOPED_TRACE(call.label);
      ToolEnd end = RunTool(call.argv, scratch_.path());
      ASSERT_TRUE(end.started);
      EXPECT_FALSE(end.hung);
      // A program killed by a signal keeps status -1 in ToolEnd, so it fails the status check as
      // well as this one.
      EXPECT_EQ(end.signal, 0);
      EXPECT_EQ(end.status, call.status) << end.err;
      // A last line without a newline counts too: "a\nb" gives 2, and empty output gives 0, so
      // silence fails as surely as a second line.
      EXPECT_EQ(end.ErrorLines(), 1u) << end.err;
      std::string tool = fs::path(call.argv[0]).filename().string() + ": ";
      // Searching backwards from position 0 can match only at the very start, so the line must
      // begin with the program's file name and a colon, without its folder.
      EXPECT_EQ(end.err.rfind(tool, 0), 0u) << end.err;
      // out/setup is the output Mk names by default. A refused call must not leave even a partial
      // one there.
      EXPECT_FALSE(fs::exists(root_ / "out" / "setup"));
    }
  }

  test::TestFolder temp_{"hostile"};
  test::TestFolder scratch_{"hostile", "scratch"};
  // Must stay declared after temp_: members are initialised in the order of declaration, and the
  // constructor takes this path from temp_.
  fs::path root_;
};

// Fault 4: extract aborted on a destination that the file system refuses to
// look at.
TEST_F(BadArguments, ExtractIntoAnUnusableDestinationGivesOneLineNotAnAbort) {
  std::string pack = TOVIK_PACK_TOOL;
  std::string deep;
  // 2100 times two characters makes 4200, over Linux's PATH_MAX of 4096, while each component is a
  // single letter. So the length of the whole path is at fault, not that of a name.
  for (int i = 0; i < 2100; ++i) deep += "d/";
  // The last row fixes that extract does not make its destination: a missing one is a failure like
  // the rest.
  ExpectOneLineEach({
      {"a link loop", {pack, "extract", Path("good.pack"), Path("loop")}, kFailure},
      {"a name over 255 bytes",
       {pack, "extract", Path("good.pack"), Path(std::string(300, 'n'))},
       kFailure},
      {"a path over PATH_MAX", {pack, "extract", Path("good.pack"), Path(deep)}, kFailure},
      {"below a link loop", {pack, "extract", Path("good.pack"), Path("loop/x")}, kFailure},
      {"below a file", {pack, "extract", Path("good.pack"), Path("file.txt/x")}, kFailure},
      {"a file", {pack, "extract", Path("good.pack"), Path("file.txt")}, kFailure},
      {"a FIFO", {pack, "extract", Path("good.pack"), Path("fifo")}, kFailure},
      {"missing", {pack, "extract", Path("good.pack"), Path("missing")}, kFailure},
  });
}

// Fault 5: tovik-mkinstaller aborted on a folder given as a file and waited
// forever on a FIFO.
TEST_F(BadArguments, MkInstallerRefusesFoldersAndFifosGivenAsFilesWithoutHanging) {
  std::string g = Path("G");
  ExpectOneLineEach({
      {"descriptor a folder", Mk(g, {"--descriptor", Path("folder")}), kFailure},
      {"descriptor a FIFO", Mk(g, {"--descriptor", Path("fifo")}), kFailure},
      {"stub a folder", Mk(g, {"--title", "t", "--stub", Path("folder")}), kFailure},
      {"stub a FIFO", Mk(g, {"--title", "t", "--stub", Path("fifo")}), kFailure},
      {"source a FIFO", Mk(Path("fifo"), {"--title", "t"}), kFailure},
      {"pictures a FIFO", Mk(g, {"--title", "t", "--pictures", Path("fifo")}), kFailure},
      {"pictures a file", Mk(g, {"--title", "t", "--pictures", Path("file.txt")}), kFailure},
      {"a picture a FIFO", Mk(g, {"--title", "t", "--pictures", Path("pictures")}), kFailure},
      {"output a folder", Mk(g, {"--title", "t", "-o", Path("folder")}), kFailure},
      {"output a FIFO", Mk(g, {"--title", "t", "-o", Path("fifo")}), kFailure},
  });
}

// A backslash in a Linux name would be a separator of the program's path:
// "out\a.pack" would be written as out/a.pack. Each tool names the file and
// the backslash, and writes nothing, neither there nor under the name given.
TEST_F(BadArguments, BackslashInALinuxNameBecameASeparator) {
  std::string pack = TOVIK_PACK_TOOL;
  std::string g = Path("G");
  // This is one folder whose name holds a backslash, next to the fixture's real G/img. A tool that
  // turned the backslash into a separator would find G/img and succeed, so the row tells the two
  // readings apart.
  fs::create_directories(root_ / "G\\img");
  test::WriteBytes(root_ / "good\\x.pack", test::ArchiveBuilder().Folder("G").Build());
  const std::string output = Path("out\\a.pack");
  ExpectOneLineEach({
      {"pack: create into", {pack, "create", g, "-o", output}, kFailure},
      {"pack: create from", {pack, "create", Path("G\\img"), "-o", Path("out/a.pack")}, kFailure},
      {"pack: list", {pack, "list", Path("good\\x.pack")}, kFailure},
      {"pack: extract into", {pack, "extract", Path("good.pack"), Path("out\\d")}, kFailure},
      {"mkinstaller: output", Mk(g, {"--title", "t", "-o", Path("out\\setup")}), kFailure},
  });
  // The table checks only how the line begins, so two of the calls run again for its wording. Both
  // end with the output path, because argv.back() is taken as the name the message must contain.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{pack, "create", g, "-o", output},
        Mk(g, {"--title", "t", "-o", Path("out\\setup")})}) {
    ToolEnd end = RunTool(argv, scratch_.path());
    EXPECT_NE(end.err.find(argv.back() + ": "), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("backslash"), std::string::npos) << end.err;
  }
  // Catches the names with the backslash read as a separator: out/a.pack, out/d and out/setup. The
  // next line catches the name taken literally, which would lie in the root beside out.
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(BadArguments, EveryToolGivesOneLineForEachBadArgument) {
  std::string pack = TOVIK_PACK_TOOL;
  std::string g = Path("G");
  // Linux allows 131072 bytes for one argument, its ending zero included. Beyond that the program
  // cannot be started at all, and the ASSERT on started would cut the table short.
  std::string huge(100000, 'h');  // a single argument may not be much longer
  // The bytes FF and FE occur nowhere in valid UTF-8.
  std::string notUtf8 = Path("name\xFF\xFE");
  ExpectOneLineEach({
      {"pack: missing archive", {pack, "list", Path("missing")}, kFailure},
      {"pack: missing archive to check", {pack, "check", Path("missing")}, kFailure},
      {"pack: missing archive to extract",
       {pack, "extract", Path("missing"), Path("destination")},
       kFailure},
      {"pack: missing folder",
       {pack, "create", Path("missing"), "-o", Path("out/a.pack")},
       kFailure},
      {"pack: list a folder", {pack, "list", Path("folder")}, kFailure},
      {"pack: check a folder", {pack, "check", Path("folder")}, kFailure},
      {"pack: extract a folder", {pack, "extract", Path("folder"), Path("destination")}, kFailure},
      {"pack: create from a file",
       {pack, "create", Path("file.txt"), "-o", Path("out/a.pack")},
       kFailure},
      {"pack: create into a folder", {pack, "create", g, "-o", Path("folder")}, kFailure},
      {"pack: list a FIFO", {pack, "list", Path("fifo")}, kFailure},
      {"pack: check a FIFO", {pack, "check", Path("fifo")}, kFailure},
      {"pack: extract a FIFO", {pack, "extract", Path("fifo"), Path("destination")}, kFailure},
      {"pack: create from a FIFO",
       {pack, "create", Path("fifo"), "-o", Path("out/a.pack")},
       kFailure},
      {"pack: create into a FIFO", {pack, "create", g, "-o", Path("fifo")}, kFailure},
      {"pack: list a link loop", {pack, "list", Path("loop")}, kFailure},
      {"pack: huge archive name", {pack, "list", huge}, kFailure},
      {"pack: huge destination", {pack, "extract", Path("good.pack"), huge}, kFailure},
      {"pack: huge folder", {pack, "create", huge, "-o", Path("out/a.pack")}, kFailure},
      {"pack: huge command", {pack, huge}, kUsage},
      {"pack: archive not UTF-8", {pack, "check", notUtf8}, kFailure},
      {"pack: destination not UTF-8", {pack, "extract", Path("good.pack"), notUtf8}, kFailure},
      {"pack: folder not UTF-8", {pack, "create", notUtf8, "-o", Path("out/a.pack")}, kFailure},
      {"pack: unknown option", {pack, "list", "--frob", Path("good.pack")}, kUsage},
      {"pack: unknown option of create", {pack, "create", g, "-x", "-o", Path("out/a")}, kUsage},
      {"pack: -o without its value", {pack, "create", g, "-o"}, kUsage},
      {"pack: no command", {pack}, kUsage},
      {"pack: command not known", {pack, "unpack", Path("good.pack")}, kUsage},
      {"mkinstaller: missing source", Mk(Path("missing"), {"--title", "t"}), kFailure},
      {"mkinstaller: missing descriptor", Mk(g, {"--descriptor", Path("missing")}), kFailure},
      {"mkinstaller: missing stub", Mk(g, {"--title", "t", "--stub", Path("missing")}), kFailure},
      {"mkinstaller: missing pictures", Mk(g, {"--title", "t", "--pictures", Path("missing")}),
       kFailure},
      {"mkinstaller: a file as the archive", Mk(Path("file.txt"), {"--title", "t"}), kFailure},
      {"mkinstaller: a link loop", Mk(Path("loop"), {"--title", "t"}), kFailure},
      {"mkinstaller: huge source", Mk(huge, {"--title", "t"}), kFailure},
      {"mkinstaller: huge GUID", Mk(g, {"--title", "t", "--guid", huge}), kFailure},
      {"mkinstaller: huge kind", Mk(g, {"--title", "t", "--kind", huge}), kFailure},
      {"mkinstaller: huge folder name", Mk(g, {"--title", "t", "--dirname", huge}), kFailure},
      {"mkinstaller: huge output", Mk(g, {"--title", "t", "-o", huge}), kFailure},
      {"mkinstaller: source not UTF-8", Mk(notUtf8, {"--title", "t"}), kFailure},
      {"mkinstaller: title not UTF-8", Mk(g, {"--title", "\xFF\xFE"}), kFailure},
      {"mkinstaller: unknown option", Mk(g, {"--title", "t", "--frob"}), kUsage},
      {"mkinstaller: --title without its value", Mk(g, {"--title"}), kUsage},
      {"mkinstaller: -o without its value",
       {TOVIK_MKINSTALLER_TOOL, g, "--title", "t", "-o"},
       kUsage},
      {"mkinstaller: nothing", {TOVIK_MKINSTALLER_TOOL}, kUsage},
  });
}

// Root reads and enters everything, so these run for other users only.
// An output that named an input overwrote it, exit 0, and any file was
// taken for the Linux stub; each now ends with one line, and every input is
// as it was.
TEST_F(BadArguments, AnOutputThatIsAnInputOrAStubWithoutTheMarkChangesNothing) {
  const std::string pack = TOVIK_PACK_TOOL;
  const std::string g = Path("G");
  // The inputs are read before any tool runs, to be compared byte for byte afterwards.
  const std::string gadget = test::ReadBytes(root_ / "G" / "gadget.xml");
  const std::string stub = test::ReadBytes(root_ / "stub");
  const std::string descriptor = test::ReadBytes(root_ / "descriptor.xml");
  test::WriteBytes(root_ / "stub64", stub.substr(0, 64));
  ExpectOneLineEach({
      {"pack: -o a packed file", {pack, "create", g, "-o", Path("G/gadget.xml")}, kFailure},
      {"pack: -o inside the folder", {pack, "create", g, "-o", Path("G/img/a.pack")}, kFailure},
      {"mkinstaller: -o the stub", Mk(g, {"--title", "t", "-o", Path("stub")}), kFailure},
      {"mkinstaller: -o the descriptor",
       Mk(g, {"--descriptor", Path("descriptor.xml"), "-o", Path("descriptor.xml")}), kFailure},
      {"mkinstaller: -o the archive",
       Mk(Path("good.pack"), {"--title", "t", "-o", Path("good.pack")}), kFailure},
      {"mkinstaller: -o inside the folder", Mk(g, {"--title", "t", "-o", Path("G/setup")}),
       kFailure},
      {"mkinstaller: a program without the mark as the stub",
       Mk(g, {"--title", "t", "--stub", pack}), kFailure},
      {"mkinstaller: a text file as the stub", Mk(g, {"--title", "t", "--stub", Path("file.txt")}),
       kFailure},
      {"mkinstaller: the first 64 bytes of a stub",
       Mk(g, {"--title", "t", "--stub", Path("stub64")}), kFailure},
  });
  // The exit status and the error line cannot show this: a tool might truncate its input first and
  // fail only then.
  EXPECT_EQ(test::ReadBytes(root_ / "G" / "gadget.xml"), gadget);
  EXPECT_EQ(test::ReadBytes(root_ / "stub"), stub);
  EXPECT_EQ(test::ReadBytes(root_ / "descriptor.xml"), descriptor);
  EXPECT_FALSE(fs::exists(root_ / "G" / "setup"));
  EXPECT_FALSE(fs::exists(root_ / "G" / "img" / "a.pack"));
}

TEST_F(BadArguments, InputsThatCannotBeReadOrEnteredGiveOneLine) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads and enters every file and folder";
  std::string pack = TOVIK_PACK_TOOL;
  test::WriteBytes(root_ / "unreadable.pack", test::ArchiveBuilder().Folder("G").Build());
  // Takes the owner's rights away too, since the tools run as the same user who made the file.
  fs::permissions(root_ / "unreadable.pack", fs::perms::none);
  fs::permissions(root_ / "descriptor.xml", fs::perms::none);
  // The inner folder has to be made before its parent is closed. It keeps its own rights, so only
  // the way through closed can stop the tool.
  fs::create_directories(root_ / "closed" / "destination");
  fs::permissions(root_ / "closed", fs::perms::none);
  ExpectOneLineEach({
      {"list unreadable", {pack, "list", Path("unreadable.pack")}, kFailure},
      {"check unreadable", {pack, "check", Path("unreadable.pack")}, kFailure},
      {"extract unreadable",
       {pack, "extract", Path("unreadable.pack"), Path("destination")},
       kFailure},
      {"extract below a closed folder",
       {pack, "extract", Path("good.pack"), Path("closed/destination")},
       kFailure},
      {"extract into a closed folder",
       {pack, "extract", Path("good.pack"), Path("closed")},
       kFailure},
      {"mkinstaller: unreadable archive", Mk(Path("unreadable.pack"), {"--title", "t"}), kFailure},
      {"mkinstaller: unreadable descriptor",
       Mk(Path("G"), {"--descriptor", Path("descriptor.xml")}), kFailure},
  });
  // Given back so that this user can list and empty the folder again; removing the tree would
  // otherwise stop here. The unreadable files need nothing of the kind, as deleting a file depends
  // on the rights of its folder.
  fs::permissions(root_ / "closed", fs::perms::owner_all);
}

}  // namespace
}  // namespace tovik::hostile
