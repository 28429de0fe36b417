// tovik-mkinstaller: makes an installer for any add-on without a compiler. It
// appends a new resource bundle (docs/resource-bundle.md) to the bare
// installer program, or writes the same resources into the Windows program's
// PE resources. Texts on the command line are UTF-8.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "maker/installer_maker.h"
#include "platform/fs_path.h"
#include "platform/process.h"
#include "resources/installer_layout.h"
#include "tools/mkinstaller_desktop.h"
#include "tools/tool_support.h"

namespace {

namespace fs = std::filesystem;
namespace platform = tovik::platform;

// Error and UsageError put this name in front of their messages, and main hands the same name to
// RunMkinstaller.
constexpr char kTool[] = "tovik-mkinstaller";

// The bare installer taken without --stub is the one of the tool's own
// system: a Windows tool makes Windows installers (the Windows tree names
// it), a Linux tool Linux ones.
#ifndef TOVIK_DEFAULT_STUB_NAME
#define TOVIK_DEFAULT_STUB_NAME "tovik-setup-stub"
#endif
// The name comes from a macro so that kUsageText can splice it in as well; a value set by the
// build must therefore be a quoted string literal.
constexpr char kDefaultStubName[] = TOVIK_DEFAULT_STUB_NAME;

// The options stand in the same order as in OptionTable, but nothing ties the two together: a new
// option has to be added in both places. TOVIK_DOWNLOAD_PAGE and TOVIK_DEFAULT_STUB_NAME are
// joined in by the compiler, which works for literals but not for a constant such as
// kDefaultStubName.
const char kUsageText[] =
    "usage: tovik-mkinstaller [options] SOURCE -o INSTALLER\n"
    "\n"
    "Makes INSTALLER: the bare installer program with the add-on SOURCE and its\n"
    "texts in its resources. SOURCE is the add-on's folder (packed here) or a\n"
    "ready pack archive. All texts are UTF-8 and must fit the local code page.\n"
    "\n"
    "The descriptor, as a file or as fields:\n"
    "  --descriptor FILE     the descriptor document (root element exegadget)\n"
    "  --title TEXT          the add-on's title (needed without --descriptor)\n"
    "  --dirname NAME        its folder; must be the archive's top folder,\n"
    "                        which is also the default\n"
    "  --guid GUID           {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; a new one\n"
    "                        is made when it is not given\n"
    "  --gadgetname NAME     short name; the folder's name by default\n"
    "  --addon-version X[.Y[.Z[.W]]]  the add-on's version: 1 to 4 numbers up to\n"
    "                        65535, compared as dotted numbers (1.10 is newer\n"
    "                        than 1.9, 1.0 is 1.0.0); none by default. Also\n"
    "                        added to a descriptor file without one; one that\n"
    "                        has another version is an error\n"
    "  --user-file PATTERN   a settings file of the add-on, named in the\n"
    "                        descriptor for upgrades (repeatable): a path in\n"
    "                        the add-on's folder, / or \\ between names, * and ?\n"
    "                        within one name, letter case ignored; added to a\n"
    "                        descriptor file without userfile elements, and\n"
    "                        must be the same list as one that has them\n"
    "\n"
    "The installer:\n"
    "  --kind gadget|ss      a gadget (the default) or a screen saver\n"
    "  --list-name NAME      the name in the host's list of enabled gadgets;\n"
    "                        the folder's name by default\n"
    "  --prompt TEXT         the dialog's text before the installation\n"
    "  --footer TEXT         the one-line footer of the dialogs\n"
    "  --download-page URL   the host's download page (default " TOVIK_DOWNLOAD_PAGE
    ")\n"
    "  --pictures DIR        takes bitmapN.bmp and iconN.ico (any letter case)\n"
    "                        from DIR as bitmap and icon N (140, 148, 149 and\n"
    "                        153 are shown)\n"
    "  --stub PROGRAM        the bare installer (default: " TOVIK_DEFAULT_STUB_NAME
    "\n"
    "                        beside this program); a bundle it carries is\n"
    "                        replaced; a Windows program gets the resources as\n"
    "                        its own\n"
    "  --windows             makes a Windows installer: the bare installer is\n"
    "                        tovik-setup.exe beside this program\n"
    "  -o, --output INSTALLER  the installer to write\n"
    "\n"
    "A Windows installer's version resource (Explorer's Properties) gives the\n"
    "add-on's version (--addon-version, else the descriptor file's, else 1.0.0.0)\n"
    "and:\n"
    "  --author TEXT         the add-on's author (CompanyName); none by default\n"
    "\n"
    "Signing a Windows installer with Authenticode (SHA-256):\n"
    "  --sign                signs the finished installer; its title is the\n"
    "                        signature's description, the download page its\n"
    "                        address\n"
    "  --sign-cert FILE      a PKCS#12 file (.p12, .pfx), or a PEM certificate\n"
    "                        chain with --sign-key\n"
    "  --sign-key FILE       the PEM private key of the certificate\n"
    "  --sign-password-file FILE  the password of the PKCS#12 file or of the\n"
    "                        key, read by the signer (never on a command line)\n"
    "  --timestamp-url URL   an RFC 3161 time-stamp server\n"
    "  --sign-tool PROGRAM   the signer to run; one named signtool* gets\n"
    "                        signtool's arguments, any other osslsigncode's. By\n"
    "                        default osslsigncode on Linux; on Windows\n"
    "                        osslsigncode.exe in PATH, else signtool.exe in PATH\n"
    "                        or the newest Windows SDK. signtool takes neither\n"
    "                        --sign-key nor --sign-password-file\n"
    "\n"
    "A text the local code page cannot hold, a folder name that is not the\n"
    "archive's top folder, an unknown kind, an archive that tovik-pack check\n"
    "rejects, a path that is not a regular file where a file is wanted (or a\n"
    "folder where a folder is), a bare installer that is neither a Windows program\n"
    "nor an ELF program with the installer's mark, and an INSTALLER that is one of\n"
    "the inputs (links followed) or lies inside the folder being packed are\n"
    "errors; then nothing is written.\n"
    "\n"
    "The same inputs give the same installer byte for byte on Linux and on\n"
    "Windows: a folder is packed as tovik-pack create packs it (every time stamp\n"
    "1980-01-01 00:00:00 UTC, or SOURCE_DATE_EPOCH when it is set), and the\n"
    "descriptor's line ends are carried as LF.\n"
    "\n"
    "Options take their values as \"--title TEXT\" or \"--title=TEXT\" (\"-o FILE\"\n"
    "or \"-oFILE\"); a SOURCE that begins with \"-\" is given after \"--\".\n";

// Returns kFailure (1), so that a caller can print and leave in one statement.
int Error(const std::string& message) { return tovik::tools::Error(kTool, message); }

// Returns kUsage (2) and points to the help at the end of the line.
int UsageError(const std::string& message) {
  return tovik::tools::UsageError(kTool, message, "tovik-mkinstaller --help");
}

// The bare installer named name for the program at self: beside it in the
// build tree, else where an installation puts it, in the folder of the path
// from the program's folder that the build fixed (../libexec/tovik/), so that
// an installed or unpacked tree finds its own wherever it lies.
std::string DefaultStubPath(const std::string& self, const char* name) {
  // For self "/opt/t/tovik-mkinstaller" and name "tovik-setup-stub" the first candidate is
  // "/opt/t/tovik-setup-stub".
  fs::path folder = platform::FsPath(self).parent_path();
  fs::path beside = folder / name;
  // With an error code exists does not throw; a query that fails counts as "not there" and leads
  // on to the fallback.
  std::error_code ec;
  if (fs::exists(beside, ec)) return platform::NativeOf(beside);
#ifdef TOVIK_INSTALLED_STUB
  // Of TOVIK_INSTALLED_STUB just the folder is used, and name takes the place of its file name, so
  // the same setting serves the default and the --windows program. From "/usr/bin",
  // "../libexec/tovik/" becomes "/usr/libexec/tovik/" plus name. The ".." is resolved in the text,
  // without following links, and the result is not tested for existence.
  return platform::NativeOf(
      (folder / fs::path(TOVIK_INSTALLED_STUB).parent_path() / name).lexically_normal());
#else
  // Returned although nothing was found there, so the caller gets a path to work with, and to name
  // in a message, in either case.
  return platform::NativeOf(beside);
#endif
}

// What the command line fills in. OptionTable hands out pointers into this object, so it must stay
// where it is until ParseArguments is done. Two parts of the request are completed later: signing
// at the end of ParseArguments, stub in Run.
struct Options {
  tovik::maker::InstallerRequest request;
  std::optional<std::string> stub;  // found beside this program when not given
  bool windows = false;             // the default stub is the Windows program
  bool sign = false;
  // Optional, so that BrokenRule can tell an option that was not given from one given with an
  // empty value.
  std::optional<std::string> signCert, signKey, signPasswordFile, timestampUrl, signTool;
};

// One option of the command line: its long name, its letter (0 for none),
// and where it goes: a text into optional or plain, or a flag set.
struct OptionSpec {
  // Without the leading "--", as getopt_long wants it.
  const char* name;
  char letter = 0;
  // An entry sets one of the four targets. TakeArgument tries flag, list and optional in turn and
  // then writes through plain without a test, so an entry with no target at all would crash there.
  std::optional<std::string>* optional = nullptr;
  std::string* plain = nullptr;
  bool* flag = nullptr;
  std::vector<std::string>* list = nullptr;  // an option that may be repeated
};

// Every option, in the order of the usage text.
std::vector<OptionSpec> OptionTable(Options* options) {
  // The entries point into *options and are valid as long as that object lives in its place.
  tovik::maker::InstallerRequest& request = options->request;
  // The values are positional: name, letter, optional, plain, flag, list. A nullptr skips a
  // target, so "kind" needs one to reach plain and "user-file" needs three to reach list. A field
  // inserted into OptionSpec shifts them.
  return {
      {"descriptor", 0, &request.descriptor},
      {"title", 0, &request.title},
      {"dirname", 0, &request.dirname},
      {"guid", 0, &request.guid},
      {"gadgetname", 0, &request.gadgetname},
      {"addon-version", 0, &request.addonVersion},
      {"user-file", 0, nullptr, nullptr, nullptr, &request.userFiles},
      {"kind", 0, nullptr, &request.kind},
      {"list-name", 0, &request.listName},
      {"prompt", 0, &request.prompt},
      {"footer", 0, &request.footer},
      {"download-page", 0, nullptr, &request.downloadPage},
      {"pictures", 0, &request.pictures},
      {"stub", 0, &options->stub},
      {"windows", 0, nullptr, nullptr, &options->windows},
      {"output", 'o', nullptr, &request.output},
      {"author", 0, &request.author},
      {"sign", 0, nullptr, nullptr, &options->sign},
      {"sign-cert", 0, &options->signCert},
      {"sign-key", 0, &options->signKey},
      {"sign-password-file", 0, &options->signPasswordFile},
      {"timestamp-url", 0, &options->timestampUrl},
      {"sign-tool", 0, &options->signTool},
  };
}

// The first rule of the request that its options break; null when none is.
const char* BrokenRule(const Options& options) {
  const tovik::maker::InstallerRequest& request = options.request;
  // Asks whether the options were given, not whether their texts are empty: --sign-key= without
  // --sign counts too.
  const bool signingFiles = options.signCert || options.signKey || options.signPasswordFile ||
                            options.timestampUrl || options.signTool;
  // The order decides which message the user sees: without any argument the first, second and
  // fifth rules are broken, and the missing add-on is reported. All conditions are evaluated while
  // the array is built, so none may rely on an earlier rule having held. --addon-version and
  // --user-file are absent from the third rule because they may accompany a descriptor file.
  const std::pair<bool, const char*> rules[] = {
      {request.source.empty(), "the add-on's folder or archive is missing"},
      {request.output.empty(), "the installer's name is missing (-o INSTALLER)"},
      {request.descriptor &&
           (request.title || request.dirname || request.guid || request.gadgetname),
       "give the descriptor as a file or as fields, not both"},
      {options.windows && options.stub,
       "--windows picks the bare installer that --stub names; give one"},
      {!request.descriptor && !request.title,
       "the descriptor is missing (--descriptor FILE or --title TEXT)"},
      {options.sign && !options.signCert, "--sign needs the certificate (--sign-cert FILE)"},
      {!options.sign && signingFiles,
       "--sign-cert, --sign-key, --sign-password-file, --timestamp-url and --sign-tool are for "
       "--sign"},
  };
  // Stops at the first broken rule, so one usage error is printed for a run.
  for (const auto& [broken, message] : rules) {
    if (broken) return message;
  }
  return nullptr;
}

// Takes one argument into options: an option's value or flag, or the add-on;
// false with a usage error for anything else.
bool TakeArgument(const tovik::tools::Argument& arg, const std::map<int, const OptionSpec*>& byCode,
                  Options* options, int* status) {
  tovik::maker::InstallerRequest& request = options->request;
  // Operands (1), '?' and ':' are not keys of the map, whose codes are 'o' and numbers from 256
  // up; for them spec stays null and the later branches decide.
  auto found = byCode.find(arg.code);
  const OptionSpec* spec = found != byCode.end() ? found->second : nullptr;
  // The target that is set picks the branch. Repeating a flag changes nothing, while a repeated
  // text replaces the earlier one: --title A --title B leaves B. For an optional target emplace
  // marks the option as given even when its text is empty.
  if (spec != nullptr && spec->flag != nullptr) {
    *spec->flag = true;
  } else if (spec != nullptr && spec->list != nullptr) {
    // Repeated values are collected in the order of the command line.
    spec->list->push_back(arg.text);
  } else if (spec != nullptr) {
    (spec->optional != nullptr ? spec->optional->emplace() : *spec->plain) = arg.text;
  } else if (arg.code == tovik::tools::kMissingValue) {
    *status = UsageError(arg.text + " needs a value");
    // The text is the option as written: a final "--title" gives "--title needs a value".
    return false;
  } else if (arg.code != tovik::tools::kOperand) {
    *status = UsageError("unknown option " + arg.text);
    // An ambiguous abbreviation ends here too: "--d" could be descriptor, dirname or
    // download-page.
    return false;
  } else if (request.source.empty()) {
    // An empty source stands for "none taken yet". An empty operand therefore leaves the place
    // free, and BrokenRule reports the add-on as missing if no other follows.
    request.source = arg.text;
  } else {
    *status = UsageError("one add-on only (" + arg.text + ")");
    return false;
  }
  return true;
}

// Fills options from the arguments; false with a usage error printed, or the
// help (status 0), which wins over every error wherever it stands.
bool ParseArguments(int argc, char** argv, Options* options, int* status) {
  // byCode keeps pointers to these elements, so the table must neither grow nor go away before the
  // last TakeArgument.
  const std::vector<OptionSpec> table = OptionTable(options);
  // An option's code is its letter, else its index past the codes of the
  // letters.
  constexpr int kFirstOption = 256;
  // Help is not in the table since it has no target; the first loop below returns on it, so
  // TakeArgument does not meet it.
  constexpr int kHelp = 'h';
  std::vector<option> longOptions;
  std::map<int, const OptionSpec*> byCode;
  std::string letters = "h";
  for (const OptionSpec& spec : table) {
    // byCode grows with each option, lettered ones included, so its size is the option's index:
    // descriptor gets 256, title 257, output 'o', and author, the seventeenth, 272. Starting at
    // 256 keeps clear of the letters and of the codes for operands and errors.
    const int code =
        spec.letter != 0 ? spec.letter : kFirstOption + static_cast<int>(byCode.size());
    byCode.emplace(code, &spec);
    // The null third field makes getopt_long return the code instead of storing it in a variable.
    longOptions.push_back({spec.name, spec.flag ? no_argument : required_argument, nullptr, code});
    // A colon after the letter announces a value; with output as the one lettered option the
    // string becomes "ho:".
    if (spec.letter != 0) letters += std::string(1, spec.letter) + (spec.flag ? "" : ":");
  }
  longOptions.push_back({"help", no_argument, nullptr, kHelp});
  // getopt_long finds the end of the array by this all-zero entry.
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // The whole line is read before anything is applied, which lets the help be looked for first.
  std::vector<tovik::tools::Argument> args =
      tovik::tools::ReadArguments(argc, argv, letters.c_str(), longOptions.data());
  // "--bogus --help" shows the help and ends with 0. After "--" the word is an operand and is not
  // taken for the option.
  for (const tovik::tools::Argument& arg : args) {
    if (arg.code == kHelp) {
      tovik::tools::Print(kUsageText);
      *status = 0;
      return false;
    }
  }
  // The first argument refused ends the parsing with options half filled; main does not use them
  // then.
  for (const tovik::tools::Argument& arg : args) {
    if (!TakeArgument(arg, byCode, options, status)) return false;
  }
  // Has to wait for the last argument, since options and the add-on may come in any order.
  if (const char* broken = BrokenRule(*options)) {
    *status = UsageError(broken);
    return false;
  }
  if (options->sign) {
    // A signing that is present is what asks for a signature: Run tests it, not the flag.
    tovik::maker::SigningSpec& signing = options->request.signing.emplace();
    // May be dereferenced because BrokenRule has refused --sign without --sign-cert.
    signing.certificate = *options->signCert;
    // This and the next three are copied whether given or not; no rule demands them with --sign.
    signing.key = options->signKey;
    signing.passwordFile = options->signPasswordFile;
    signing.timestampUrl = options->timestampUrl;
    signing.tool = options->signTool;
  }
  return true;
}

int Run(Options options) {
  std::string stub = options.stub.value_or("");
  // An empty --stub= is handled like none at all.
  if (stub.empty()) {
    std::string self = platform::OwnExecutablePath();
    // An empty path means that the program's own place is unknown; with --stub this branch is not
    // entered.
    if (self.empty()) return Error("the bare installer cannot be found; give --stub PROGRAM");
    stub = DefaultStubPath(self, options.windows ? tovik::maker::kWindowsStubName : kDefaultStubName);
  }
  options.request.stub = stub;
  std::error_code ec;
  // Tested ahead of the work to answer with a usage error. A stub that is missing or no regular
  // file is not judged here but left to MakeInstaller.
  if (options.request.signing && fs::is_regular_file(platform::FsPath(stub), ec) &&
      !tovik::maker::IsWindowsProgram(stub)) {
    return UsageError("--sign signs Windows installers only; " + stub +
                      " is not a Windows program");
  }
  std::string error;
  // MakeInstaller gets all it needs in the request and puts the reason for a failure into error,
  // which is printed with status 1.
  if (!tovik::maker::MakeInstaller(options.request, &error)) return Error(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The body works on count and words as RunMkinstaller passes them, not on main's own argc and
  // argv.
  return tovik::tools::RunMkinstaller(kTool, kUsageText, argc, argv, [](int count, char** words) {
    Options options;
    // ParseArguments sets it whenever it returns false: 0 after the help, kUsage after an error.
    int status = tovik::tools::kUsage;
    if (!ParseArguments(count, words, &options, &status)) return status;
    return Run(options);
  });
}
