/*
 * Command lines are run through ParseSetupArguments, and the mode, flags, log file name and
 * problem text it gives are compared with tables of expected results. Each case goes through
 * Parse, which builds an argv like the one a program gets at its start. A refused line has the
 * mode UsageError and a problem text naming the offending word or option; an accepted one leaves
 * that text empty. The same words can be read with or without the Windows slash forms, and the
 * tables hold both readings apart.
 */
#include "tools/setup_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik {
namespace {

// The program name goes in first because the pointers are taken from the strings afterwards: an
// insertion after that could move the strings and leave the pointers dangling. The closing null is
// not counted, as in main, so Parse({"--silent"}) passes a count of 2 with three pointers.
SetupArguments Parse(std::vector<std::string> words, bool windowsForms = false) {
  words.insert(words.begin(), "tovik-setup");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseSetupArguments(static_cast<int>(words.size()), argv.data(), windowsForms);
}

// The mode does not depend on the last word alone: --version overrides --silent, and --help
// overrides both. A line that ends in Help or Version reports overwrite as false even when
// --overwrite was given. Repeating an option is harmless, and "--sil" is taken as an abbreviation
// of --silent.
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
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // The problem text is printed with a wrong mode, since a line refused by mistake gives its
    // reason there.
    EXPECT_EQ(arguments.mode, c.mode) << arguments.problem;
    EXPECT_EQ(arguments.overwrite, c.overwrite);
    EXPECT_TRUE(arguments.problem.empty());
  }
}

// An error is not outweighed by a request for help: "-h --help" and "--help more" are both
// refused. Option names are case sensitive, a lone "-" and an empty word count as operands, and
// after "--" even "--silent" is one. --overwrite alone is refused, though the same option passes
// beside --help or --version.
TEST(SetupArguments, AnythingElseIsAUsageErrorThatNamesIt) {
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
  };
  for (const Case& c : cases) {
    SetupArguments arguments = Parse(c.words);
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(arguments.mode, SetupMode::UsageError);
    EXPECT_EQ(arguments.problem, c.problem);
    // The line with --overwrite alone did carry the option, yet a refused result must not show it
    // as set.
    EXPECT_FALSE(arguments.overwrite);
  }
}

// getopt_long keeps its place between calls; each parse starts afresh.
TEST(SetupArguments, EachParseStartsAfresh) {
  // Each refused line is followed by a good one. A scanning position left over from the first
  // could skip the --silent of the second and give Interactive.
  EXPECT_EQ(Parse({"--silent", "bad"}).mode, SetupMode::UsageError);
  EXPECT_EQ(Parse({"--silent"}).mode, SetupMode::Silent);
  EXPECT_EQ(Parse({"-x"}).mode, SetupMode::UsageError);
  EXPECT_EQ(Parse({}).mode, SetupMode::Interactive);
}

// The Windows program reads "/?", "/S" and "/SILENT" as their long options;
// only there, and only before "--".
TEST(SetupArguments, WindowsFormsOnlyWhereTheBuildAsksForThem) {
  // inMessageBox is expected just where "/?" was given, and it stays set when "/S" comes before it
  // or "--version" after it. Unlike "--sil", the slash forms take no abbreviation, so "/SIL" is an
  // operand, and "/S:x" is refused as a whole word.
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
  for (const char* word : {"/?", "/S", "/SILENT"}) {
    // Parse leaves the slash forms off unless told otherwise, so these words meet the same rule as
    // "install" above.
    SetupArguments arguments = Parse({word});
    EXPECT_EQ(arguments.mode, SetupMode::UsageError) << word;
    // The first piece is made a std::string because two character pointers cannot be joined with
    // "+".
    EXPECT_EQ(arguments.problem, std::string("unexpected argument '") + word + "'");
  }
}

// --log takes the file's name as the next word or after "="; the Windows
// program reads "/LOG=FILE" too, LOG in any case. A missing or empty name is
// a usage error.
TEST(SetupArguments, LogFileInEachForm) {
  // --log takes the next word whatever it looks like: "--log --silent" names a file "--silent" and
  // the mode stays Interactive. The last name given wins, so "--lo=a --log b" yields "b". The name
  // starts after the first "=", so "/log=x=y" yields "x=y".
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
    // The name is compared for refused lines too, where it must be empty; with --help it is kept.
    EXPECT_EQ(arguments.logFile, c.logFile);
    EXPECT_EQ(arguments.problem, c.problem);
  }
}

}  // namespace
}  // namespace tovik
