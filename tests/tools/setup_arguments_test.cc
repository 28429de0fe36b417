/*
 * Checks how the words of a command line become a SetupArguments: the mode, the flags for
 * overwriting, downgrading and removing, the log file, the message box flag and the problem text.
 * All tests but one walk a table of cases, send the words through Parse and compare the fields
 * that matter to them; the remaining one makes its calls in sequence, to see that a parse leaves
 * nothing behind for the next. The slash forms count only when Parse is given windowsForms, so the
 * tables that mix both kinds carry that flag in each case.
 */
#include "tools/setup_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik {
namespace {

// Builds the arguments as main would receive them: a program name first, then the words, then a
// null pointer that the count leaves out. For {"--silent"} the count is 2 and argv holds three
// pointers. An empty list stands for a start without arguments.
SetupArguments Parse(std::vector<std::string> words, bool windowsForms = false) {
  words.insert(words.begin(), "tovik-setup");
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so the program name must be inserted before this
  // loop: a later insertion could move the strings and leave the pointers dangling. words is this
  // function's own copy and lives until the return, which is as long as argv may be used.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseSetupArguments(static_cast<int>(words.size()), argv.data(), windowsForms);
}

// The order of the words makes no difference here, and a repeated --silent is no error. "--sil"
// passes because getopt_long accepts an abbreviation that fits one option only. Help wins over
// version, and both win over an installation; overwrite is then reported as false although the
// word was given, so {"--overwrite", "--help"} is valid while "--overwrite" alone is a usage error
// in a later test.
TEST(SetupArguments, ModesAndOverwrite) {
  struct Case {
    std::vector<std::string> words;
    SetupMode mode;
    bool overwrite;
  } cases[] = {
      {{}, SetupMode::Interactive, false},
      {{"--"}, SetupMode::Interactive, false},
      {{"--silent"}, SetupMode::Silent, false},
      {{"--silent", "--silent"}, SetupMode::Silent, false},
      {{"--silent", "--overwrite"}, SetupMode::Silent, true},
      {{"--overwrite", "--silent", "--"}, SetupMode::Silent, true},
      {{"--sil"}, SetupMode::Silent, false},
      {{"--help"}, SetupMode::Help, false},
      {{"--version"}, SetupMode::Version, false},
      // Asking about the program never installs.
      {{"--silent", "--help"}, SetupMode::Help, false},
      {{"--version", "--help"}, SetupMode::Help, false},
      {{"--silent", "--overwrite", "--version"}, SetupMode::Version, false},
      {{"--overwrite", "--help"}, SetupMode::Help, false},
  };
  for (const Case& c : cases) {
    SetupArguments arguments = Parse(c.words);
    // The trace adds the words of the case to each failure below it in this pass; without it a
    // failure would name only the line, which is the same for the whole table.
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(arguments.mode, c.mode) << arguments.problem;
    EXPECT_EQ(arguments.overwrite, c.overwrite);
    EXPECT_TRUE(arguments.problem.empty());
  }
}

// A removal runs in the dialogs or silently; a downgrade is allowed only where
// an overwrite is. The Windows program reads "/UNINSTALL" in any case, before
// "--" only.
TEST(SetupArguments, UninstallAndDowngrade) {
  // The values are given by position: words, windowsForms, mode, overwrite, downgrade, uninstall.
  // With help or version the three flags come back false, whatever else was asked. A slash form
  // may stand beside long options, as in {"/S", "--overwrite", "--downgrade"}, and must lead to
  // the same result as the long form.
  struct Case {
    std::vector<std::string> words;
    bool windowsForms;
    SetupMode mode;
    bool overwrite;
    bool downgrade;
    bool uninstall;
  } cases[] = {
      {{"--uninstall"}, false, SetupMode::Interactive, false, false, true},
      {{"--silent", "--uninstall"}, false, SetupMode::Silent, false, false, true},
      {{"--uninstall", "--silent", "--log", "a"}, false, SetupMode::Silent, false, false, true},
      {{"--un"}, false, SetupMode::Interactive, false, false, true},
      {{"--silent", "--overwrite", "--downgrade"}, false, SetupMode::Silent, true, true, false},
      {{"--downgrade", "--overwrite", "--silent"}, false, SetupMode::Silent, true, true, false},
      {{"--silent", "--overwrite", "--down"}, false, SetupMode::Silent, true, true, false},
      {{"--uninstall", "--help"}, false, SetupMode::Help, false, false, false},
      {{"--silent", "--overwrite", "--downgrade", "--version"},
       false,
       SetupMode::Version,
       false,
       false,
       false},
      {{"/UNINSTALL"}, true, SetupMode::Interactive, false, false, true},
      {{"/uninstall", "/s"}, true, SetupMode::Silent, false, false, true},
      {{"/S", "/UnInstall", "/LOG=x"}, true, SetupMode::Silent, false, false, true},
      {{"/S", "--overwrite", "--downgrade"}, true, SetupMode::Silent, true, true, false},
  };
  for (const Case& c : cases) {
    SetupArguments arguments = Parse(c.words, c.windowsForms);
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(arguments.mode, c.mode) << arguments.problem;
    EXPECT_EQ(arguments.overwrite, c.overwrite);
    EXPECT_EQ(arguments.downgrade, c.downgrade);
    EXPECT_EQ(arguments.uninstall, c.uninstall);
    EXPECT_TRUE(arguments.problem.empty());
  }
}

// An error outranks everything else on the line, even a request for help: {"--help", "more"} and
// {"-h", "--help"} both fail. The long options are case-sensitive, and an "=" counts as a value
// even with nothing after it, as in "--overwrite=". A lone "-" and an empty word are operands, and
// so is "--silent" once "--" has gone before.
TEST(SetupArguments, AnythingElseIsAUsageErrorThatNamesIt) {
  // Where several rules are broken, the expected text settles which one is reported. --overwrite
  // is named before --downgrade, and the conflict with --uninstall comes before the lack of
  // --silent: {"--uninstall", "--overwrite"} gets the text about removal.
  struct Case {
    std::vector<std::string> words;
    std::string problem;
  } cases[] = {
      {{"--silent=x"}, "option '--silent' takes no value"},
      {{"--silent=yes", "--overwrite"}, "option '--silent' takes no value"},
      {{"--silent", "--overwrite="}, "option '--overwrite' takes no value"},
      {{"--help=1"}, "option '--help' takes no value"},
      {{"--quiet"}, "unknown option '--quiet'"},
      {{"--silent", "--Silent"}, "unknown option '--Silent'"},
      {{"-s"}, "unknown option '-s'"},
      {{"-h", "--help"}, "unknown option '-h'"},
      {{"install"}, "unexpected argument 'install'"},
      {{"--silent", "extra"}, "unexpected argument 'extra'"},
      {{"-"}, "unexpected argument '-'"},
      {{""}, "unexpected argument ''"},
      {{"--", "--silent"}, "unexpected argument '--silent'"},
      {{"--help", "more"}, "unexpected argument 'more'"},
      {{"--overwrite"}, "--overwrite is for --silent; the dialogs ask before overwriting"},
      {{"--overwrite", "--downgrade"},
       "--overwrite is for --silent; the dialogs ask before overwriting"},
      {{"--downgrade"},
       "--downgrade is for --silent --overwrite; the dialogs ask before downgrading"},
      {{"--silent", "--downgrade"},
       "--downgrade is for --silent --overwrite; the dialogs ask before downgrading"},
      {{"--uninstall=yes"}, "option '--uninstall' takes no value"},
      {{"--silent", "--downgrade=1"}, "option '--downgrade' takes no value"},
      {{"--silent", "--uninstall", "--overwrite"},
       "--uninstall removes the add-on; --overwrite is for an installation"},
      {{"--uninstall", "--overwrite"},
       "--uninstall removes the add-on; --overwrite is for an installation"},
      {{"--silent", "--uninstall", "--downgrade"},
       "--uninstall removes the add-on; --downgrade is for an installation"},
      {{"--silent", "--overwrite", "--downgrade", "--uninstall"},
       "--uninstall removes the add-on; --overwrite is for an installation"},
      {{"--remove"}, "unknown option '--remove'"},
  };
  for (const Case& c : cases) {
    SetupArguments arguments = Parse(c.words);
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(arguments.mode, SetupMode::UsageError);
    EXPECT_EQ(arguments.problem, c.problem);
    // The flags must be false even when their words were read, as in {"--silent=yes",
    // "--overwrite"}, so that a caller never finds half a request beside a usage error.
    EXPECT_FALSE(arguments.overwrite);
    EXPECT_FALSE(arguments.downgrade);
    EXPECT_FALSE(arguments.uninstall);
  }
}

// getopt_long keeps its place between calls; each parse starts afresh.
TEST(SetupArguments, EachParseStartsAfresh) {
  // The order of these calls is the test. The first and third parses fail, and each is followed by
  // one that must succeed: a place kept from the failed parse could make the next one skip its
  // words or report an old error.
  EXPECT_EQ(Parse({"--silent", "bad"}).mode, SetupMode::UsageError);
  EXPECT_EQ(Parse({"--silent"}).mode, SetupMode::Silent);
  EXPECT_EQ(Parse({"-x"}).mode, SetupMode::UsageError);
  EXPECT_EQ(Parse({}).mode, SetupMode::Interactive);
}

// The Windows program reads "/?", "/S" and "/SILENT" as their long options;
// only there, and only before "--".
TEST(SetupArguments, WindowsFormsOnlyWhereTheBuildAsksForThem) {
  // The slash forms ignore case but take no abbreviation: "/SIL", "/UNINST" and "/U" are operands,
  // although "--sil" is accepted. inMessageBox is expected only where "/?" asked for the help, and
  // it stays set when --version follows.
  struct Case {
    std::vector<std::string> words;
    SetupMode mode;
    bool overwrite;
    bool inMessageBox;
    std::string problem;
  } cases[] = {
      {{"/?"}, SetupMode::Help, false, true, ""},
      {{"/S"}, SetupMode::Silent, false, false, ""},
      {{"/s"}, SetupMode::Silent, false, false, ""},
      {{"/SILENT"}, SetupMode::Silent, false, false, ""},
      {{"/Silent", "--overwrite"}, SetupMode::Silent, true, false, ""},
      {{"/S", "/?"}, SetupMode::Help, false, true, ""},
      // --help asked for as such is printed where there is a console.
      {{"--help"}, SetupMode::Help, false, false, ""},
      {{"/?", "--version"}, SetupMode::Help, false, true, ""},
      {{"--", "/S"}, SetupMode::UsageError, false, false, "unexpected argument '/S'"},
      {{"/SIL"}, SetupMode::UsageError, false, false, "unexpected argument '/SIL'"},
      {{"/S:x"}, SetupMode::UsageError, false, false, "unexpected argument '/S:x'"},
      {{"/h"}, SetupMode::UsageError, false, false, "unexpected argument '/h'"},
      {{"/S", "extra"}, SetupMode::UsageError, false, false, "unexpected argument 'extra'"},
      {{"--", "/UNINSTALL"},
       SetupMode::UsageError,
       false,
       false,
       "unexpected argument '/UNINSTALL'"},
      {{"/UNINST"}, SetupMode::UsageError, false, false, "unexpected argument '/UNINST'"},
      {{"/U"}, SetupMode::UsageError, false, false, "unexpected argument '/U'"},
  };
  for (const Case& c : cases) {
    SetupArguments arguments = Parse(c.words, true);
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(arguments.mode, c.mode);
    EXPECT_EQ(arguments.overwrite, c.overwrite);
    EXPECT_EQ(arguments.inMessageBox, c.inMessageBox);
    EXPECT_EQ(arguments.problem, c.problem);
  }
  // Elsewhere they are operands, as any other word.
  for (const char* word : {"/?", "/S", "/SILENT", "/UNINSTALL"}) {
    // Each word is parsed alone, so that each one has to be refused by itself and named in its own
    // problem text.
    SetupArguments arguments = Parse({word});
    EXPECT_EQ(arguments.mode, SetupMode::UsageError) << word;
    EXPECT_EQ(arguments.problem, std::string("unexpected argument '") + word + "'");
  }
}

// --log takes the file's name as the next word or after "="; the Windows
// program reads "/LOG=FILE" too, LOG in any case. A missing or empty name is
// a usage error.
TEST(SetupArguments, LogFileInEachForm) {
  // --log takes the next word whatever it looks like: in {"--log", "--silent"} the file is called
  // "--silent" and the mode stays Interactive. The last name given wins, so "--lo=a" followed by
  // "--log b" yields "b". "/log=x=y" is cut at its first "=" only, which leaves "x=y". The name is
  // kept when help is asked for, but is empty in these usage errors.
  struct Case {
    std::vector<std::string> words;
    bool windowsForms;
    SetupMode mode;
    std::string logFile;
    std::string problem;
  } cases[] = {
      {{"--log", "a.jsonl"}, false, SetupMode::Interactive, "a.jsonl", ""},
      {{"--log=a.jsonl"}, false, SetupMode::Interactive, "a.jsonl", ""},
      {{"--silent", "--log", "/x y/a"}, false, SetupMode::Silent, "/x y/a", ""},
      {{"--log", "--silent"}, false, SetupMode::Interactive, "--silent", ""},
      {{"--lo=a", "--log", "b"}, false, SetupMode::Interactive, "b", ""},
      {{"--log=a", "--help"}, false, SetupMode::Help, "a", ""},
      {{"/LOG=C:\\a b\\x.log", "/S"}, true, SetupMode::Silent, "C:\\a b\\x.log", ""},
      {{"/log=x=y"}, true, SetupMode::Interactive, "x=y", ""},
      {{"/Log", "x"}, true, SetupMode::Interactive, "x", ""},
      {{"--log"}, false, SetupMode::UsageError, "", "option '--log' needs a file name"},
      {{"--log="}, false, SetupMode::UsageError, "", "option '--log' needs a file name"},
      {{"--silent", "--log"}, false, SetupMode::UsageError, "", "option '--log' needs a file name"},
      {{"/LOG="}, true, SetupMode::UsageError, "", "option '--log' needs a file name"},
      {{"/LOG"}, true, SetupMode::UsageError, "", "option '--log' needs a file name"},
      {{"/LOGFILE=x"}, true, SetupMode::UsageError, "", "unexpected argument '/LOGFILE=x'"},
      {{"/LOG=x"}, false, SetupMode::UsageError, "", "unexpected argument '/LOG=x'"},
  };
  for (const Case& c : cases) {
    SetupArguments arguments = Parse(c.words, c.windowsForms);
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(arguments.mode, c.mode);
    EXPECT_EQ(arguments.logFile, c.logFile);
    EXPECT_EQ(arguments.problem, c.problem);
  }
}

}  // namespace
}  // namespace tovik
