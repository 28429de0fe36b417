#include "tools/setup_arguments.h"

#include <getopt.h>

#include <string_view>
#include <vector>

#include "platform/ascii.h"

namespace tovik {

namespace {

// The options without a value come first, up to kVersion.
enum Option { kSilent = 1, kOverwrite, kDowngrade, kUninstall, kHelp, kVersion, kLog };

constexpr option kOptions[] = {
    {"silent", no_argument, nullptr, kSilent},
    {"overwrite", no_argument, nullptr, kOverwrite},
    {"downgrade", no_argument, nullptr, kDowngrade},
    {"uninstall", no_argument, nullptr, kUninstall},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"log", required_argument, nullptr, kLog},  // the file's name follows
    {nullptr, 0, nullptr, 0},
};

SetupArguments Problem(std::string problem) {
  SetupArguments arguments;
  arguments.mode = SetupMode::UsageError;
  arguments.problem = std::move(problem);
  return arguments;
}

// The Windows form of word as its long option ("/s" as "--silent",
// "/Log=FILE" as "--log=FILE"), or word itself.
std::string LongForm(std::string_view word, bool* helpInBox) {
  if (word == "/?") {
    *helpInBox = true;
    return "--help";
  }
  if (platform::EqualsIgnoringAsciiCase(word, "/S") ||
      platform::EqualsIgnoringAsciiCase(word, "/SILENT")) {
    return "--silent";
  }
  if (platform::EqualsIgnoringAsciiCase(word, "/UNINSTALL")) return "--uninstall";
  constexpr std::string_view kLogForm = "/LOG";
  if (word.size() >= kLogForm.size() &&
      platform::EqualsIgnoringAsciiCase(word.substr(0, kLogForm.size()), kLogForm) &&
      (word.size() == kLogForm.size() || word[kLogForm.size()] == '=')) {
    return "--log" + std::string(word.substr(kLogForm.size()));
  }
  return std::string(word);
}

}  // namespace

SetupArguments ParseSetupArguments(int argc, char* argv[], bool windowsForms) {
  // The Windows forms become the long options they stand for, in a copy of
  // the arguments, so that getopt_long reads one syntax.
  bool helpInBox = false;
  std::vector<std::string> words(argv, argv + argc);
  for (size_t i = 1; windowsForms && i < words.size() && words[i] != "--"; ++i) {
    words[i] = LongForm(words[i], &helpInBox);
  }
  std::vector<char*> wordPointers;
  for (std::string& word : words) wordPointers.push_back(word.data());
  wordPointers.push_back(nullptr);
  argv = wordPointers.data();

  bool silent = false, overwrite = false, downgrade = false, uninstall = false;
  bool help = false, version = false;
  std::string logFile;
  // A fresh scan, reporting nothing itself; "+" stops at the first operand
  // instead of moving it behind the options.
  optind = 0;
  opterr = 0;
  while (true) {
    optopt = 0;
    int found = getopt_long(argc, argv, "+", kOptions, nullptr);
    if (found == -1) break;
    switch (found) {
      case kSilent:
        silent = true;
        break;
      case kOverwrite:
        overwrite = true;
        break;
      case kDowngrade:
        downgrade = true;
        break;
      case kUninstall:
        uninstall = true;
        break;
      case kHelp:
        help = true;
        break;
      case kVersion:
        version = true;
        break;
      case kLog:
        logFile = optarg;
        if (logFile.empty()) return Problem("option '--log' needs a file name");
        break;
      default: {
        // A known long option fails only for a value given to it; an unknown
        // short option is named by optopt, an unknown long one by its word.
        std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (optopt == kLog) return Problem("option '--log' needs a file name");
        if (optopt >= kSilent && optopt <= kVersion) {
          return Problem("option '" + word.substr(0, word.find('=')) + "' takes no value");
        }
        if (optopt != 0) return Problem(std::string("unknown option '-") + char(optopt) + "'");
        return Problem("unknown option '" + word + "'");
      }
    }
  }
  if (optind < argc) return Problem(std::string("unexpected argument '") + argv[optind] + "'");

  SetupArguments arguments;
  arguments.logFile = logFile;
  if (help) {
    arguments.mode = SetupMode::Help;
    arguments.inMessageBox = helpInBox;
  } else if (version) {
    arguments.mode = SetupMode::Version;
  } else if (uninstall && (overwrite || downgrade)) {
    return Problem(std::string("--uninstall removes the add-on; ") +
                   (overwrite ? "--overwrite" : "--downgrade") + " is for an installation");
  } else if (overwrite && !silent) {
    return Problem("--overwrite is for --silent; the dialogs ask before overwriting");
  } else if (downgrade && !overwrite) {
    return Problem("--downgrade is for --silent --overwrite; the dialogs ask before downgrading");
  } else {
    arguments.mode = silent ? SetupMode::Silent : SetupMode::Interactive;
    arguments.overwrite = overwrite;
    arguments.downgrade = downgrade;
    arguments.uninstall = uninstall;
  }
  return arguments;
}

}  // namespace tovik
