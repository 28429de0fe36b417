// What the command-line tools share: printing, the one line a tool prints for
// an error, the catch at its top, and reading the command line with
// getopt_long.
#pragma once

#include <getopt.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/local_text.h"
#include "platform/process.h"

namespace tovik::tools {

inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// Where a tool's texts go while no console can show them (a console window
// of its own closes with the tool, see tools/mkinstaller_desktop.h): they are
// gathered here, to be shown in a message box at the end. Null: printed.
inline std::string*& GatheredTexts() {
  static std::string* texts = nullptr;
  return texts;
}

// Writes a UTF-8 text to a stream as the console takes it, or gathers it.
inline void Put(platform::Stream stream, const std::string& text) {
  if (std::string* texts = GatheredTexts()) {
    *texts += text;
    return;
  }
  platform::WriteText(stream, text);
}

// Prints a UTF-8 text on standard output, as the console takes it.
inline void Print(const std::string& text) { Put(platform::Stream::Output, text); }

// Prints "<tool>: <message>" as one line on standard error; returns kFailure.
inline int Error(const char* tool, const std::string& message) {
  Put(platform::Stream::Errors, std::string(tool) + ": " + platform::OnOneLine(message) + "\n");
  return kFailure;
}

// Prints "<tool>: <message> (see <help>)" as one line; returns kUsage.
inline int UsageError(const char* tool, const std::string& message, const std::string& help) {
  Put(platform::Stream::Errors,
      std::string(tool) + ": " + platform::OnOneLine(message) + " (see " + help + ")\n");
  return kUsage;
}

// Runs a tool's body with its arguments in their native form (UTF-8; on
// Windows read from the system's UTF-16 command line, so that names in any
// language arrive whole): whatever it throws ends the tool with one line and
// kFailure, never with an abort. A write beyond the file-size limit fails like
// a full disk.
inline int RunTool(const char* tool, int argc, char** argv,
                   const std::function<int(int, char**)>& body) {
  platform::IgnoreFileSizeLimitSignal();
  try {
    std::vector<std::string> words = platform::NativeArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return body(static_cast<int>(words.size()), pointers.data());
  } catch (const platform::FileError& e) {
    return Error(tool, platform::NativePath(e.path()) + ": " + e.cause());
  } catch (const std::bad_alloc&) {
    return Error(tool, "out of memory");
  } catch (const std::exception& e) {
    return Error(tool, e.what());
  } catch (...) {
    return Error(tool, "stopped by an unknown error");
  }
}

// One argument of a command line as getopt_long read it.
struct Argument {
  // An option's code (its short letter or the val of its long option) with
  // its value in text; kOperand with the argument itself for anything that
  // is no option; kUnknownOption or kMissingValue with the option as written.
  int code;
  std::string text;
};
inline constexpr int kOperand = 1;
inline constexpr int kUnknownOption = '?';
inline constexpr int kMissingValue = ':';

// Reads argv[1] to argv[argc - 1] in the order given: "-o VALUE", "-oVALUE",
// "--name VALUE", "--name=VALUE" and unambiguous abbreviations of long names;
// "--" ends the options, and everything after it is an operand, "-" included.
// shortOptions lists the short options as getopt does ("ho:"). Prints nothing.
inline std::vector<Argument> ReadArguments(int argc, char** argv, const char* shortOptions,
                                           const option* longOptions) {
  // "-" returns operands in place, whatever POSIXLY_CORRECT says; ":" tells a
  // missing value from an unknown option.
  const std::string optionString = std::string("-:") + shortOptions;
  std::vector<Argument> arguments;
  opterr = 0;
  optind = 0;  // glibc starts afresh
  for (;;) {
    const int before = optind;
    const int code = getopt_long(argc, argv, optionString.c_str(), longOptions, nullptr);
    if (code == -1) break;
    if (code == kUnknownOption || code == kMissingValue) {
      // A long option, which getopt has passed, is named as it was written
      // (up to its "="); a short one, which may stand inside a cluster, by
      // its letter.
      std::string written = optind > before && optind <= argc ? argv[optind - 1] : "";
      if (written.rfind("--", 0) != 0) {
        written = std::string("-") + static_cast<char>(optopt);
      } else {
        written = written.substr(0, written.find('='));
      }
      arguments.push_back({code, written});
    } else {
      arguments.push_back({code, optarg != nullptr ? optarg : ""});
    }
  }
  for (int i = optind; i < argc; ++i) arguments.push_back({kOperand, argv[i]});
  return arguments;
}

}  // namespace tovik::tools
