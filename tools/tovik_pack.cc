// tovik-pack: makes a pack archive from a folder, and lists, checks and
// unpacks archives. Paths on the command line and names in the output are
// UTF-8; inside archives names are in the local code page.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "package/pack_archive.h"
#include "package/pack_check.h"
#include "package/pack_writer.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/fs_path.h"
#include "platform/local_text.h"
#include "tools/tool_support.h"

namespace {

using tovik::PackArchive;
namespace fs = std::filesystem;
namespace platform = tovik::platform;
namespace tools = tovik::tools;

using tools::Argument;
using tools::kFailure;

// Error lines begin with this name; the result lines of list and check do not.
constexpr char kTool[] = "tovik-pack";

// Shown for --help, -h and help in the place of a command. The commands listed here must match the
// table in Run.
const char kUsageText[] =
    "usage: tovik-pack COMMAND ...\n"
    "\n"
    "commands:\n"
    "  create FOLDER -o ARCHIVE   pack FOLDER and everything in it into ARCHIVE\n"
    "  list ARCHIVE               show the entries of ARCHIVE\n"
    "  check ARCHIVE              report everything wrong with ARCHIVE\n"
    "  extract ARCHIVE DEST       unpack ARCHIVE below the folder DEST\n"
    "\n"
    "tovik-pack COMMAND --help shows the help of one command. A path that\n"
    "begins with \"-\" is given after \"--\" (or as \"./-x\").\n";

// The refusal of an ARCHIVE that is a packed file or lies inside FOLDER is carried out in Create,
// between gathering the tree and writing.
const char kCreateHelp[] =
    "usage: tovik-pack create FOLDER -o ARCHIVE\n"
    "\n"
    "Packs FOLDER into ARCHIVE: an entry for FOLDER itself, then its contents\n"
    "depth-first, every folder before the items inside it, the items of a folder\n"
    "in the byte order of their names in the local code page (Shift_JIS), in\n"
    "which they are stored with backslash separators. Both time stamps of every\n"
    "entry are 1980-01-01 00:00:00 UTC, or the moment that SOURCE_DATE_EPOCH\n"
    "gives (seconds since 1970-01-01 UTC) when it is set: the files' own times\n"
    "are not packed, so the same folder gives the same archive on any system.\n"
    "\n"
    "Links, items that are neither files nor folders, unreadable items, names\n"
    "that the code page cannot hold or that hold a backslash, names that\n"
    "tovik-pack check refuses, and names of one folder that differ only in\n"
    "letter case are errors, as is an ARCHIVE that is (links followed) one of the\n"
    "files packed or that lies inside FOLDER; then no archive is written and an\n"
    "existing ARCHIVE is left as it was.\n";

const char kListHelp[] =
    "usage: tovik-pack list ARCHIVE\n"
    "\n"
    "Shows one line per entry: its kind (d for a folder, f for a file), the size\n"
    "and position of its data, and its name in UTF-8.\n";

// The exit status 1 is kFailure, which Check also returns when the archive cannot be opened at
// all.
const char kCheckHelp[] =
    "usage: tovik-pack check ARCHIVE\n"
    "\n"
    "Checks what the installer's reader takes on trust: the header size, the\n"
    "total size, that every file's data lies inside the archive, that every folder\n"
    "comes before its contents, and that every name can be unpacked as it stands\n"
    "on Linux and on Windows: it stays inside the destination folder, its bytes\n"
    "are characters of the local code page, it has no empty, \".\" or overlong\n"
    "component, no control character, none of < > : \" | ? *, no component ending\n"
    "in \".\" or a space and no device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1\n"
    "to LPT9), and no two names land on the same file without regard to letter\n"
    "case. Prints each problem on a line of its own and exits with 1 when there\n"
    "is any.\n";

// That DEST must exist is enforced by Extract, before anything is unpacked.
const char kExtractHelp[] =
    "usage: tovik-pack extract ARCHIVE DEST\n"
    "\n"
    "Unpacks ARCHIVE below the existing folder DEST exactly as the installer\n"
    "does: folders are created when missing, files are replaced, and the first\n"
    "problem (a name that leaves DEST, data that cannot be read, a file that\n"
    "cannot be created) stops the unpacking; what was unpacked before stays.\n";

// Returns kFailure. The helpers that return bool drop that value, and their callers return
// kFailure themselves.
int Error(const std::string& message) { return tools::Error(kTool, message); }

// An empty command points to the general help, "list" to "tovik-pack list --help".
int UsageError(const std::string& command, const std::string& message) {
  return tools::UsageError(
      kTool, message, command.empty() ? "tovik-pack --help" : "tovik-pack " + command + " --help");
}

// Meant for the first word of the command line; a help option after a command is found by
// getopt_long.
bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// The program path of a command-line path, or false (told) when it would
// name another item. A path in any language is taken: what the local code
// page lacks travels in the program path's escape.
bool ToProgramPath(const std::string& native, std::string* path) {
  // path is for the program's own file calls, native stays the form for messages. Use path only
  // after true.
  if (platform::FaithfulProgramPath(native, path)) return true;
  Error(native + ": a backslash in a name would be taken for a folder separator");
  return false;
}

// True when native names an existing item of the wanted kind, links followed;
// else prints why. Nothing is opened here, so a FIFO cannot block.
bool HasKind(const std::string& native, fs::file_type wanted) {
  std::error_code ec;
  // Follows links, so a link is judged by its target and a dangling one counts as not found. With
  // the error code a failure is reported below instead of thrown.
  fs::file_status status = fs::status(platform::FsPath(native), ec);
  if (ec) {
    // Not found gets words of its own; other failures, such as a parent folder that may not be
    // searched, carry the system's text.
    Error(native + (status.type() == fs::file_type::not_found ? ": no such file or folder"
                                                              : ": " + ec.message()));
    return false;
  }
  if (status.type() == wanted) return true;
  if (wanted == fs::file_type::directory) {
    Error(native + ": not a folder");
  } else {
    // A folder is named as such, since it is the likely slip; devices, FIFOs and sockets share the
    // other text.
    Error(native + (status.type() == fs::file_type::directory ? ": a folder, not a file"
                                                              : ": not a regular file"));
  }
  return false;
}

// True when native may be written: nothing is there yet, or a regular file.
bool CanBeWritten(const std::string& native) {
  std::error_code ec;
  fs::file_status status = fs::status(platform::FsPath(native), ec);
  // Tested before HasKind, which would report a missing item as an error. A missing parent folder
  // reads as not found too and is left to Write.
  if (status.type() == fs::file_type::not_found) return true;
  // ec is not examined here: after any other failure HasKind asks again and prints the reason.
  return HasKind(native, fs::file_type::regular);
}

// The archive holds the program path that OpenArchive set; this turns it back into the form for
// messages.
std::string Shown(const PackArchive& archive) { return platform::NativePath(archive.path()); }

// Takes the arguments unsorted, unlike the other commands, because -o carries a value. It checks
// both names, gathers the tree, makes sure that the archive hits nothing in it, and writes last,
// so an error before that leaves an existing archive untouched.
int Create(const std::vector<Argument>& args) {
  std::string folder;
  std::string output;
  for (const Argument& arg : args) {
    // Both -o and --output arrive as 'o', before or after the folder.
    if (arg.code == 'o') {
      if (!output.empty()) return UsageError("create", "-o given twice");
      output = arg.text;
    } else if (arg.code == tools::kMissingValue) {
      return UsageError("create", arg.text + " needs the archive's name");
    } else if (arg.code != tools::kOperand) {
      return UsageError("create", "unknown option " + arg.text);
    } else if (folder.empty()) {
      folder = arg.text;
    } else {
      return UsageError("create", "one folder only");
    }
  }
  // Empty strings stand for "not given", so an empty name on the command line ends here as well.
  if (folder.empty()) return UsageError("create", "the folder to pack is missing");
  if (output.empty()) return UsageError("create", "the archive's name is missing (-o ARCHIVE)");

  // The top entry is named by the folder itself, also when it was given as
  // "." or with a trailing slash.
  if (!HasKind(folder, fs::file_type::directory) || !CanBeWritten(output)) return kFailure;
  std::string archivePath;
  // Done before the tree is read, so that an unusable name costs no work.
  if (!ToProgramPath(output, &archivePath)) return kFailure;

  tovik::PackWriter writer;
  std::string error;
  tovik::SystemTime stamp;
  // SOURCE_DATE_EPOCH can hold something unusable; the reason then comes back in error.
  if (!tovik::PackStampFromEnvironment(&stamp, &error)) return Error(error);
  writer.SetTreeStamp(stamp);
  // Gets the folder as typed, while the archive's path has been converted.
  if (!writer.AddFolderTree(folder, &error)) return Error(error);
  bool inFolder = false;
  // Needs the gathered items, so it follows AddFolderTree, and must precede Write, which could
  // otherwise replace a file that is still to be packed. An empty result means that nothing is in
  // the way; inFolder picks the wording below.
  const std::string inTheWay = writer.GatheredItemAt(archivePath, &inFolder);
  if (!inTheWay.empty()) {
    return Error(output +
                 (inFolder ? ": the archive would lie inside the folder being packed, "
                           : ": the archive would overwrite the packed file ") +
                 platform::NativePath(inTheWay) + "; nothing is written");
  }
  if (!writer.Write(archivePath, &error)) return Error(error);
  return 0;
}

// Prints the reason for every false, so List and Extract merely return kFailure.
bool OpenArchive(const std::string& native, PackArchive* archive) {
  std::string path;
  if (!ToProgramPath(native, &path)) return false;
  archive->SetPath(path);
  // Comes before ReadIndex, so a folder or a FIFO is reported by its kind and not as a bad
  // archive.
  if (!HasKind(native, fs::file_type::regular)) return false;
  if (archive->ReadIndex()) return true;
  // Names no cause; the check command is the one that lists the problems.
  Error(native + ": not a readable pack archive (see tovik-pack check)");
  return false;
}

int List(const std::vector<std::string>& args) {
  if (args.size() != 1) return UsageError("list", "one archive expected");
  PackArchive archive;
  if (!OpenArchive(args[0], &archive)) return kFailure;
  for (const auto& entry : archive.entries()) {
    // Two numbers of at most 10 digits (4294967295) with the letter and the spaces make 25
    // characters, so 64 are ample and the columns stay aligned.
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%c %10u %10u  ", entry->IsFolder() ? 'd' : 'f',
                  entry->dataSize, entry->dataOffset);
    // Names are stored in the local code page, hence the conversion; OnOneLine keeps an entry to a
    // single line.
    tools::Print(numbers + platform::OnOneLine(platform::LocalToUtf8Text(entry->name)) + "\n");
  }
  return 0;
}

int Check(const std::vector<std::string>& args) {
  if (args.size() != 1) return UsageError("check", "one archive expected");
  std::string path;
  if (!ToProgramPath(args[0], &path)) return kFailure;
  if (!HasKind(args[0], fs::file_type::regular)) return kFailure;
  platform::File file;
  // Opened just to see whether it can be read: a file that cannot is an error on standard error,
  // not a problem of the archive. CheckPackArchive then works from the path.
  if (!file.OpenRead(path)) return Error(args[0] + ": cannot be read");
  file.Close();
  std::vector<std::string> problems = tovik::CheckPackArchive(path);
  // Problems are the result asked for, so they go to standard output, led by the archive's name.
  for (const std::string& problem : problems)
    tools::Print(platform::OnOneLine(args[0]) + ": " + problem + "\n");
  // Scripts can rely on the status: 1 with problems, 0 without.
  if (!problems.empty()) return kFailure;
  tools::Print(platform::OnOneLine(args[0]) + ": no problems\n");
  return 0;
}

int Extract(const std::vector<std::string>& args) {
  if (args.size() != 2)
    return UsageError("extract", "an archive and a destination folder expected");
  PackArchive archive;
  // The archive comes first, so when both arguments are bad its error is the one shown.
  if (!OpenArchive(args[0], &archive)) return kFailure;
  std::string destination;
  if (!ToProgramPath(args[1], &destination)) return kFailure;
  if (!HasKind(args[1], fs::file_type::directory)) return kFailure;
  std::string failure;
  // ExtractAll is handed the disk it writes to; this one is the real file system.
  tovik::platform::RealDisk disk;
  // Stops at the first problem without undoing anything, so a failure can leave DEST partly
  // filled.
  if (!archive.ExtractAll(disk, destination, &failure)) {
    // The reason is in the local code page, as the names in the archive are, and is converted for
    // printing.
    return Error(Shown(archive) + ": unpacking stopped: " + platform::LocalToUtf8Text(failure));
  }
  return 0;
}

// The operands of a command without options; false, with a usage error
// printed, at an option.
bool Operands(const std::string& command, const std::vector<Argument>& args,
              std::vector<std::string>* operands) {
  for (const Argument& arg : args) {
    // Run has already dealt with the help, so a code other than kOperand is an option the command
    // does not know.
    if (arg.code != tools::kOperand) {
      UsageError(command, "unknown option " + arg.text);
      return false;
    }
    operands->push_back(arg.text);
  }
  return true;
}

int Run(int argc, char** argv) {
  // Guards argv[1] below.
  if (argc < 2) return UsageError("", "a command is needed");
  const std::string command = argv[1];
  if (IsHelp(command) || command == "help") {
    tools::Print(kUsageText);
    return 0;
  }
  struct Command {
    const char* name;
    const char* help;
    // Null marks create, whose function takes the arguments with their codes; the others get plain
    // operands.
    int (*run)(const std::vector<std::string>&);
  };
  const Command commands[] = {
      {"create", kCreateHelp, nullptr},
      {"list", kListHelp, List},
      {"check", kCheckHelp, Check},
      {"extract", kExtractHelp, Extract},
  };
  // Only create takes an option besides the help.
  const option createOptions[] = {{"help", no_argument, nullptr, 'h'},
                                  {"output", required_argument, nullptr, 'o'},
                                  {nullptr, 0, nullptr, 0}};
  // With this table "-o" is an unknown option for list, check and extract.
  const option helpOnly[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  for (const Command& c : commands) {
    // Commands must be spelled out; abbreviations are accepted for long options alone.
    if (command != c.name) continue;
    // For "tovik-pack list a.pack" the reader below sees "list" as word 0 and starts at "a.pack".
    const bool create = c.run == nullptr;
    // The command's own arguments, with the command in the place of the program.
    std::vector<Argument> args = tools::ReadArguments(argc - 1, argv + 1, create ? "ho:" : "h",
                                                      create ? createOptions : helpOnly);
    // The help wins over every error, wherever it stands.
    for (const Argument& arg : args) {
      if (arg.code == 'h') {
        tools::Print(c.help);
        return 0;
      }
    }
    if (create) return Create(args);
    std::vector<std::string> operands;
    // Operands has printed the usage error; its status is supplied here.
    if (!Operands(command, args, &operands)) return tools::kUsage;
    return c.run(operands);
  }
  // Reached when no name in the table matched, since a match returns from inside the loop.
  return UsageError("", "unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  // Run gets its words from RunTool in UTF-8 and may throw: RunTool turns an exception into one
  // error line and status 1.
  return tovik::tools::RunTool(kTool, argc, argv, Run);
}
