// The command line of tovik-setup.
#pragma once

#include <string>

namespace tovik {

enum class SetupMode {
  Interactive,  // no argument: the dialogs
  Silent,       // --silent: no window, no question
  Help,         // --help
  Version,      // --version
  UsageError,   // anything else
};

struct SetupArguments {
  SetupMode mode = SetupMode::Interactive;
  // With Silent: an existing add-on folder is overwritten (--overwrite).
  bool overwrite = false;
  // With Silent and overwrite: an installed newer version is overwritten by
  // this older one too (--downgrade).
  bool downgrade = false;
  // Interactive or Silent: the carried add-on is removed instead of
  // installed (--uninstall).
  bool uninstall = false;
  // The file that receives the record of the installation (--log), as
  // given; empty for none.
  std::string logFile;
  // With Help: asked for with "/?", which shows the text in a message box
  // whether or not there is a console.
  bool inMessageBox = false;
  // With UsageError: what is wrong, on one line.
  std::string problem;
};

// The synopsis shown with a usage error and in the help.
inline constexpr char kSetupSynopsis[] =
    "tovik-setup [--silent [--overwrite [--downgrade]]] [--log FILE]"
    " | [--silent] --uninstall [--log FILE] | --help | --version";

// Reads the arguments after argv[0], long options only (GNU forms: "--" ends
// the options, unambiguous prefixes are accepted, only --log takes a value,
// as "--log FILE" or "--log=FILE"; the last --log counts).
// Any unknown option, operand or value is a usage error; otherwise --help
// wins over --version, and both over installing or removing. --overwrite
// without --silent is a usage error, since the dialogs ask the user instead,
// and so is --downgrade without --silent --overwrite; --uninstall with either
// is one too, since a removal overwrites nothing. With windowsForms (the
// Windows program), the forms that Windows users know are read too, before a
// "--" only: "/?" is --help, shown in a message box, "/S" and "/SILENT", in
// any case, are --silent, "/UNINSTALL", in any case, is --uninstall, and
// "/LOG=FILE" (the name in any case) is --log=FILE.
// Not reentrant: getopt_long keeps its state in globals.
SetupArguments ParseSetupArguments(int argc, char* argv[], bool windowsForms = false);

}  // namespace tovik
