// Running a helper program and waiting for it: its status, its standard error,
// its arguments as given, and nothing of ours that it could wait on.
#include "platform/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tovik::platform {
namespace {

// Runs sh -c script with arguments $1...; the run, or a failure to start.
ProgramRun Shell(const std::string& script, std::vector<std::string> arguments = {}) {
  arguments.insert(arguments.begin(), {"-c", script, "sh"});
  ProgramRun run;
  std::string error;
  EXPECT_TRUE(RunProgram("sh", arguments, &run, &error)) << error;
  return run;
}

TEST(RunProgram, GivesTheStatusAndTheStandardErrorAndDropsTheStandardOutput) {
  struct Case {
    const char* script;
    int status;
    std::string errors;
  };
  const Case cases[] = {
      {"echo out; echo complaint >&2; exit 3", 3, "complaint\n"},
      {"exit 0", 0, ""},
      {"printf 'no line end' >&2; exit 255", 255, "no line end"},
      // Ended by a signal: 128 and the signal, as a shell says.
      {"kill -TERM $$", 128 + 15, ""},
  };
  for (const Case& c : cases) {
    ProgramRun run = Shell(c.script);
    EXPECT_EQ(run.status, c.status) << c.script;
    EXPECT_EQ(run.errors, c.errors) << c.script;
  }
}

TEST(RunProgram, ArgumentsArriveAsGivenWithoutAShell) {
  ProgramRun run =
      Shell("printf '%s|' \"$@\" >&2", {"a b", "$HOME", "*", "", "it's", "-n", "\xE2\x82\xAC"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "a b|$HOME|*||it's|-n|\xE2\x82\xAC|");
}

// A program that waits for input, for a terminal or for the end of a pipe
// that we hold would never end: it reads the null device, has no terminal,
// and gets no descriptor of ours but the three standard ones.
TEST(RunProgram, TheProgramCannotWaitOnUsOrOnATerminal) {
  int leaked = open("/dev/null", O_RDONLY);  // inheritable
  ASSERT_GE(leaked, 0);
  ProgramRun run = Shell(
      "cat; if (exec </dev/tty) 2>/dev/null; then echo terminal >&2; fi; "
      "[ -e /proc/$$/fd/$1 ] && echo \"our descriptor $1\" >&2; "
      "links=$(readlink /proc/$$/fd/0 /proc/$$/fd/1); echo $links >&2",
      {std::to_string(leaked)});
  close(leaked);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "/dev/null /dev/null\n");
}

TEST(RunProgram, MuchOutputNeverBlocksAndTheFirst64KiBAreKept) {
  ProgramRun run = Shell("head -c 1000000 /dev/zero | tr '\\0' x >&2; echo done");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, std::string(64 * 1024, 'x'));
}

TEST(RunProgram, AProgramThatCannotStartIsAOneLineReason) {
  ProgramRun run;
  std::string error;
  EXPECT_FALSE(RunProgram("tovik-no-such-program", {}, &run, &error));
  EXPECT_EQ(error, "tovik-no-such-program: cannot be started: No such file or directory");
  EXPECT_FALSE(RunProgram("/nonexistent/folder/program", {"x"}, &run, &error));
  EXPECT_EQ(error, "/nonexistent/folder/program: cannot be started: No such file or directory");
  EXPECT_FALSE(RunProgram("sh", {std::string("a\0b", 3)}, &run, &error));
  EXPECT_EQ(error, "sh: an argument holds a zero byte");
}

}  // namespace
}  // namespace tovik::platform
