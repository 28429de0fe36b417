// tovik-mkinstaller: makes an installer for any add-on without a compiler. It
// appends a new resource bundle (docs/resource-bundle.md) to the bare
// installer program. Texts on the command line are UTF-8.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "maker/installer_maker.h"
#include "package/pack_check.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
namespace platform = tovik::platform;

constexpr int kFailure = 1;
constexpr int kUsage = 2;

constexpr char kDefaultStubName[] = "tovik-setup-stub";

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
    "\n"
    "The installer:\n"
    "  --kind gadget|ss      a gadget (the default) or a screen saver\n"
    "  --list-name NAME      the name in the host's list of enabled gadgets;\n"
    "                        the folder's name by default\n"
    "  --prompt TEXT         the dialog's text before the installation\n"
    "  --footer TEXT         the one-line footer of the dialogs\n"
    "  --download-page URL   the host's download page (default "
    "https://tovik.example/download/)\n"
    "  --pictures DIR        takes bitmapN.bmp and iconN.ico from DIR as bitmap\n"
    "                        and icon N (140, 148, 149 and 153 are shown)\n"
    "  --stub PROGRAM        the bare installer (default: tovik-setup-stub beside\n"
    "                        this program); a bundle it carries is replaced\n"
    "  -o INSTALLER          the installer to write\n"
    "\n"
    "A text the local code page cannot hold, a folder name that is not the\n"
    "archive's top folder, an unknown kind, an archive that tovik-pack check\n"
    "rejects and a path that is not a regular file where a file is wanted (or a\n"
    "folder where a folder is) are errors; then nothing is written.\n";

int Error(const std::string& message) {
  std::fprintf(stderr, "tovik-mkinstaller: %s\n", tovik::OnOneLine(message).c_str());
  return kFailure;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tovik-mkinstaller: %s (see tovik-mkinstaller --help)\n",
               tovik::OnOneLine(message).c_str());
  return kUsage;
}

struct Options {
  tovik::maker::InstallerSpec spec;
  std::optional<std::string> stub;  // found beside this program when not given
};

// Fills options from the arguments; false with a usage error printed.
bool ParseArguments(int argc, char** argv, Options* options, int* status) {
  std::map<std::string, std::optional<std::string>*> optional = {
      {"--descriptor", &options->spec.descriptor}, {"--title", &options->spec.title},
      {"--dirname", &options->spec.dirname},       {"--guid", &options->spec.guid},
      {"--gadgetname", &options->spec.gadgetname}, {"--list-name", &options->spec.listName},
      {"--prompt", &options->spec.prompt},         {"--footer", &options->spec.footer},
      {"--pictures", &options->spec.pictures},     {"--stub", &options->stub},
  };
  std::map<std::string, std::string*> plain = {
      {"-o", &options->spec.output},
      {"--output", &options->spec.output},
      {"--kind", &options->spec.kind},
      {"--download-page", &options->spec.downloadPage},
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsageText, stdout);
      *status = 0;
      return false;
    }
    auto o = optional.find(arg);
    auto p = plain.find(arg);
    if (o != optional.end() || p != plain.end()) {
      if (i + 1 == argc) {
        *status = UsageError(arg + " needs a value");
        return false;
      }
      std::string value = argv[++i];
      if (o != optional.end()) {
        *o->second = value;
      } else {
        *p->second = value;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      *status = UsageError("unknown option " + arg);
      return false;
    } else if (options->spec.source.empty()) {
      options->spec.source = arg;
    } else {
      *status = UsageError("one add-on only (" + arg + ")");
      return false;
    }
  }
  if (options->spec.source.empty()) {
    *status = UsageError("the add-on's folder or archive is missing");
  } else if (options->spec.output.empty()) {
    *status = UsageError("the installer's name is missing (-o INSTALLER)");
  } else if (options->spec.descriptor && (options->spec.title || options->spec.dirname ||
                                          options->spec.guid || options->spec.gadgetname)) {
    *status = UsageError("give the descriptor as a file or as fields, not both");
  } else if (!options->spec.descriptor && !options->spec.title) {
    *status = UsageError("the descriptor is missing (--descriptor FILE or --title TEXT)");
  } else {
    return true;
  }
  return false;
}

int Run(Options options) {
  std::string stub = options.stub.value_or("");
  if (stub.empty()) {
    std::string self = platform::OwnExecutablePath();
    if (self.empty()) return Error("the bare installer cannot be found; give --stub PROGRAM");
    stub = (fs::path(self).parent_path() / kDefaultStubName).string();
  }
  options.spec.stub = stub;
  std::string error;
  if (!tovik::maker::MakeInstaller(options.spec, &error)) return Error(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Over a file-size limit a write fails with one line, like a full disk.
  tovik::platform::IgnoreFileSizeLimitSignal();
  try {
    Options options;
    int status = kUsage;
    if (!ParseArguments(argc, argv, &options, &status)) return status;
    return Run(options);
  } catch (const platform::FileError& e) {
    return Error(platform::NativePath(e.path()) + ": " + e.cause());
  } catch (const std::bad_alloc&) {
    return Error("out of memory");
  } catch (const std::exception& e) {
    return Error(e.what());
  } catch (...) {
    return Error("stopped by an unknown error");
  }
}
