// tovik-mkinstaller: makes an installer for any add-on without a compiler. It
// appends a new resource bundle (docs/resource-bundle.md) to the bare
// installer program. Texts on the command line are UTF-8.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "package/gadget_descriptor.h"
#include "package/pack_archive.h"
#include "package/pack_check.h"
#include "package/pack_names.h"
#include "package/pack_writer.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/local_text.h"
#include "platform/process.h"
#include "platform/resource_bundle.h"

namespace {

namespace fs = std::filesystem;
namespace platform = tovik::platform;

constexpr int kFailure = 1;
constexpr int kUsage = 2;

constexpr uint16_t kJapanese = platform::kLanguageJapanese;
constexpr char kDefaultDownloadPage[] = "https://tovik.example/download/";
constexpr char kDefaultStubName[] = "tovik-setup-stub";

// "ダミー": string 128, in the table and not used.
constexpr char kDummyString[] = "\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC";
// "ガジェットをインストールします。\nインストールボタンを押すと開始します。"
constexpr char kGadgetPrompt[] =
    "\xE3\x82\xAC\xE3\x82\xB8\xE3\x82\xA7\xE3\x83\x83\xE3\x83\x88\xE3\x82\x92\xE3\x82\xA4\xE3\x83"
    "\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xAB\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3"
    "\x80\x82\n\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xAB\xE3\x83\x9C"
    "\xE3\x82\xBF\xE3\x83\xB3\xE3\x82\x92\xE6\x8A\xBC\xE3\x81\x99\xE3\x81\xA8\xE9\x96\x8B\xE5\xA7"
    "\x8B\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82";
// "スクリーンセーバーをインストールします。\nインストールボタンを押すと開始します。"
constexpr char kScreenSaverPrompt[] =
    "\xE3\x82\xB9\xE3\x82\xAF\xE3\x83\xAA\xE3\x83\xBC\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xBC\xE3\x83"
    "\x90\xE3\x83\xBC\xE3\x82\x92\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3"
    "\x83\xAB\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\n\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9"
    "\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xAB\xE3\x83\x9C\xE3\x82\xBF\xE3\x83\xB3\xE3\x82\x92\xE6\x8A"
    "\xBC\xE3\x81\x99\xE3\x81\xA8\xE9\x96\x8B\xE5\xA7\x8B\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3"
    "\x80\x82";
// "TOVIK ガジェット インストーラ"
constexpr char kGadgetFooter[] =
    "TOVIK \xE3\x82\xAC\xE3\x82\xB8\xE3\x82\xA7\xE3\x83\x83\xE3\x83\x88 "
    "\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xA9";
// "TOVIK スクリーンセーバー インストーラ"
constexpr char kScreenSaverFooter[] =
    "TOVIK \xE3\x82\xB9\xE3\x82\xAF\xE3\x83\xAA\xE3\x83\xBC\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xBC"
    "\xE3\x83\x90\xE3\x83\xBC \xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83"
    "\xA9";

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

// The kind of the item at nativePath, links followed; false, with a one-line
// reason, when it cannot be found out. Nothing is opened, so a FIFO cannot
// block.
bool KindOf(const std::string& nativePath, fs::file_type* kind, std::string* error) {
  std::error_code ec;
  *kind = fs::status(nativePath, ec).type();
  if (!ec) return true;
  *error = nativePath +
           (*kind == fs::file_type::not_found ? ": no such file or folder" : ": " + ec.message());
  return false;
}

// True when nativePath names a regular file (links followed); else false with
// a one-line reason.
bool IsRegularFile(const std::string& nativePath, std::string* error) {
  fs::file_type kind;
  if (!KindOf(nativePath, &kind, error)) return false;
  if (kind == fs::file_type::regular) return true;
  *error = nativePath +
           (kind == fs::file_type::directory ? ": a folder, not a file" : ": not a regular file");
  return false;
}

// The bare installer for the program at self: beside it in the build tree,
// else where an installation puts it, by the path from the program's folder
// that the build fixed (../libexec/tovik/tovik-setup-stub), so that an
// installed or unpacked tree finds its own wherever it lies.
std::string DefaultStubPath(const std::string& self) {
  fs::path folder = fs::path(self).parent_path();
  fs::path beside = folder / kDefaultStubName;
  std::error_code ec;
  if (fs::exists(beside, ec)) return beside.string();
#ifdef TOVIK_INSTALLED_STUB
  return (folder / TOVIK_INSTALLED_STUB).lexically_normal().string();
#else
  return beside.string();
#endif
}

struct Options {
  std::string source;
  std::string output;
  std::optional<std::string> descriptor;
  std::optional<std::string> title;
  std::optional<std::string> dirname;
  std::optional<std::string> guid;
  std::optional<std::string> gadgetname;
  std::string kind = "gadget";
  std::optional<std::string> listName;
  std::optional<std::string> prompt;
  std::optional<std::string> footer;
  std::string downloadPage = kDefaultDownloadPage;
  std::optional<std::string> pictures;
  std::optional<std::string> stub;
};

// Fills options from the arguments; false with a usage error printed.
bool ParseArguments(int argc, char** argv, Options* options, int* status) {
  std::map<std::string, std::optional<std::string>*> optional = {
      {"--descriptor", &options->descriptor}, {"--title", &options->title},
      {"--dirname", &options->dirname},       {"--guid", &options->guid},
      {"--gadgetname", &options->gadgetname}, {"--list-name", &options->listName},
      {"--prompt", &options->prompt},         {"--footer", &options->footer},
      {"--pictures", &options->pictures},     {"--stub", &options->stub},
  };
  std::map<std::string, std::string*> plain = {
      {"-o", &options->output},
      {"--output", &options->output},
      {"--kind", &options->kind},
      {"--download-page", &options->downloadPage},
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
    } else if (options->source.empty()) {
      options->source = arg;
    } else {
      *status = UsageError("one add-on only (" + arg + ")");
      return false;
    }
  }
  if (options->source.empty()) {
    *status = UsageError("the add-on's folder or archive is missing");
  } else if (options->output.empty()) {
    *status = UsageError("the installer's name is missing (-o INSTALLER)");
  } else if (options->descriptor &&
             (options->title || options->dirname || options->guid || options->gadgetname)) {
    *status = UsageError("give the descriptor as a file or as fields, not both");
  } else if (!options->descriptor && !options->title) {
    *status = UsageError("the descriptor is missing (--descriptor FILE or --title TEXT)");
  } else {
    return true;
  }
  return false;
}

// Reads the regular file at nativePath whole; false, with a one-line reason,
// for anything else. The kind is looked at before the file is opened, since
// opening a FIFO would wait for a writer.
bool ReadWholeFile(const std::string& nativePath, std::string* bytes, std::string* error) {
  if (!IsRegularFile(nativePath, error)) return false;
  std::ifstream in(nativePath, std::ios::binary);
  if (in) bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in && !in.bad()) return true;
  *error = nativePath + ": cannot be read";
  return false;
}

// Deletes a temporary file on every way out.
class TempFile {
 public:
  TempFile() : path_(platform::MakeTempFileName()) {}
  ~TempFile() {
    if (!path_.empty()) platform::RemoveFile(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string EscapeXml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string NewGuid() {
  std::random_device random;
  unsigned char b[16];
  for (unsigned char& byte : b) byte = static_cast<unsigned char>(random());
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4: random
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char text[40];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}

// The registry form of a GUID, upper-cased; false when guid is not one.
bool NormalGuid(const std::string& guid, std::string* normal) {
  static const std::regex form(
      "\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}");
  if (!std::regex_match(guid, form)) return false;
  *normal = guid;
  for (char& c : *normal) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
  }
  return true;
}

// The name of the one folder that holds everything in the archive; false,
// with the reason, when there is no such folder.
bool TopFolder(const tovik::PackArchive& archive, std::string* top, std::string* reason) {
  const auto& entries = archive.entries();
  if (entries.empty()) {
    *reason = "the archive is empty; it must hold the add-on's folder";
    return false;
  }
  auto first = tovik::SplitName(entries.front()->name);
  if (!entries.front()->IsFolder() || first.size() != 1) {
    *reason = "the archive's first entry is not a folder at its top";
    return false;
  }
  *top = std::string(first.front());
  for (const auto& entry : entries) {
    auto parts = tovik::SplitName(entry->name);
    if (parts.empty() || parts.front() != *top) {
      *reason = "the archive holds more than one top folder (" +
                platform::LocalToUtf8Text(entry->name) + ")";
      return false;
    }
  }
  return true;
}

// Adds bitmapN.bmp and iconN.ico of folder as bitmap and icon N.
bool AddPictures(const std::string& folder, platform::ResourceBundle* bundle, int* status) {
  static const std::regex name("(bitmap|icon)([0-9]{1,5})\\.(bmp|ico)");
  std::string error;
  fs::file_type kind;
  if (!KindOf(folder, &kind, &error)) {
    *status = Error(error);
    return false;
  }
  if (kind != fs::file_type::directory) {
    *status = Error(folder + ": not a folder");
    return false;
  }
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // Only names of pictures are looked at; whatever else lies there is left
  // alone, whatever it is.
  std::map<std::string, fs::path> files;  // sorted, so that the bundle is reproducible
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string fileName = it->path().filename().string();
    if (std::regex_match(fileName, name)) files.emplace(fileName, it->path());
  }
  if (ec) {
    *status = Error(folder + ": " + ec.message());
    return false;
  }
  for (const auto& [fileName, path] : files) {
    std::smatch m;
    if (!std::regex_match(fileName, m, name)) continue;
    bool bitmap = m[1] == "bitmap";
    if (bitmap != (m[3] == "bmp")) continue;
    unsigned long number = std::stoul(m[2]);
    if (number > 0xFFFF) continue;
    std::string bytes;
    if (!ReadWholeFile(path.string(), &bytes, &error)) {
      *status = Error(error);
      return false;
    }
    bool valid = bitmap ? bytes.compare(0, 2, "BM") == 0
                        : bytes.size() >= 4 && bytes.compare(0, 4, std::string("\0\0\1\0", 4)) == 0;
    if (!valid) {
      *status = Error(path.string() + (bitmap ? ": not a BMP picture" : ": not an ICO icon"));
      return false;
    }
    bundle->Add(bitmap ? platform::kTypeBitmap : platform::kTypeIcon, static_cast<uint16_t>(number),
                kJapanese, std::move(bytes));
  }
  return true;
}

// Writes bytes to nativePath through a new file beside it, so that a failure
// leaves no half-written installer and an older one in place.
bool WriteProgram(const std::string& nativePath, const std::string& bytes, fs::perms perms,
                  std::string* error) {
  fs::path target(nativePath);
  fs::path temp = target;
  temp += ".tmp-mkinstaller";
  // A leftover of an earlier run goes first: opening a FIFO or a link there
  // would block or write elsewhere.
  std::error_code removed;
  fs::remove(temp, removed);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      *error = nativePath + ": cannot be written";
      return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      *error = nativePath + ": writing failed";
      return false;
    }
  }
  std::error_code ec;
  fs::permissions(temp, perms | fs::perms::owner_exec | fs::perms::owner_read, ec);
  if (!ec) fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    *error = nativePath + ": " + ec.message();
    return false;
  }
  return true;
}

int Run(const Options& options) {
  // The kind first: it decides the default texts.
  std::string kind = options.kind;
  for (char& c : kind) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  if (kind != "GADGET" && kind != "SS") {
    return Error("unknown kind \"" + options.kind + "\" (gadget or ss)");
  }
  bool gadget = kind == "GADGET";

  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"--title", &options.title},        {"--dirname", &options.dirname},
      {"--guid", &options.guid},          {"--gadgetname", &options.gadgetname},
      {"--list-name", &options.listName}, {"--prompt", &options.prompt},
      {"--footer", &options.footer},
  };
  for (const auto& [option, value] : texts) {
    if (*value && !platform::LocalCodePageHolds(**value)) {
      return Error(std::string(option) + ": not UTF-8 text that the local code page (" +
                   std::to_string(platform::LocalCodePage()) + ") can hold");
    }
  }
  if (!platform::LocalCodePageHolds(options.downloadPage) || options.downloadPage.empty() ||
      options.downloadPage[0] == '-') {
    return Error("--download-page: not a usable address");
  }

  // Every input is looked at before anything is made, so that a wrong path
  // costs no packing. The bundle reader opens the bare installer as it is
  // given, so its kind must be known first.
  std::string stub = options.stub.value_or("");
  if (stub.empty()) {
    std::string self = platform::OwnExecutablePath();
    if (self.empty()) return Error("the bare installer cannot be found; give --stub PROGRAM");
    stub = DefaultStubPath(self);
  }
  std::string error;
  fs::file_type sourceKind;
  if (!KindOf(options.source, &sourceKind, &error)) return Error(error);
  if (sourceKind != fs::file_type::directory && sourceKind != fs::file_type::regular) {
    return Error(options.source + ": not a folder or a regular file");
  }
  if (options.descriptor && !IsRegularFile(*options.descriptor, &error)) return Error(error);
  if (!IsRegularFile(stub, &error)) return Error("the bare installer: " + error);
  fs::file_type outputKind;
  if (KindOf(options.output, &outputKind, &error) && outputKind != fs::file_type::regular) {
    return Error(options.output + ": exists and is not a regular file");
  }

  // The archive: packed here from a folder, or taken as it is.
  std::optional<TempFile> packed;
  std::string archivePath;
  std::error_code ec;
  if (sourceKind == fs::file_type::directory) {
    fs::path absolute = fs::weakly_canonical(options.source, ec);
    std::string folderPath, topName;
    if (ec || !platform::ExactProgramPath(options.source, &folderPath) ||
        !platform::ExactProgramPath(absolute.filename().string(), &topName)) {
      return Error(options.source + ": the folder cannot be named in the local code page");
    }
    packed.emplace();
    if (packed->path().empty()) return Error("no temporary file can be made");
    tovik::PackWriter writer;
    if (!writer.AddTree(folderPath, topName, &error) || !writer.Write(packed->path(), &error)) {
      return Error(error);
    }
    archivePath = packed->path();
  } else if (!platform::ExactProgramPath(options.source, &archivePath)) {
    return Error(options.source + ": the path cannot be written in the local code page");
  }
  std::vector<std::string> problems = tovik::CheckPackArchive(archivePath);
  if (!problems.empty()) {
    std::string more = problems.size() == 1
                           ? ""
                           : " (and " + std::to_string(problems.size() - 1) + " more problems)";
    return Error(options.source + ": refused by tovik-pack check: " + problems.front() + more);
  }
  tovik::PackArchive archive;
  archive.SetPath(archivePath);
  if (!archive.ReadIndex()) return Error(options.source + ": not a readable pack archive");
  std::string top, reason;
  if (!TopFolder(archive, &top, &reason)) return Error(options.source + ": " + reason);
  std::string archiveBytes;
  if (!ReadWholeFile(platform::NativePath(archivePath), &archiveBytes, &error)) {
    return Error(error);
  }

  // The descriptor, and the folder name it gives, which the installer's
  // existence test looks for.
  std::string descriptorBytes;
  std::string dirname;  // local code page
  if (options.descriptor) {
    if (!ReadWholeFile(*options.descriptor, &descriptorBytes, &error)) return Error(error);
    if (!platform::LocalCodePageHolds(descriptorBytes)) {
      return Error(*options.descriptor +
                   ": not UTF-8 text that the local code page can hold throughout");
    }
  } else {
    std::string dirnameUtf8 = options.dirname.value_or(platform::LocalToUtf8Text(top));
    std::string guid;
    if (!options.guid) {
      guid = NewGuid();
    } else if (!NormalGuid(*options.guid, &guid)) {
      return Error("--guid: not a GUID in registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    }
    // The layout of the carried sample: declaration and root on one line,
    // one element a line, no line break at the end.
    descriptorBytes = "<?xml version=\"1.0\" ?><exegadget>\n<guid>" + guid + "</guid>\n" +
                      "<gadgetname>" + EscapeXml(options.gadgetname.value_or(dirnameUtf8)) +
                      "</gadgetname>\n<title>" + EscapeXml(*options.title) + "</title>\n" +
                      "<dirname>" + EscapeXml(dirnameUtf8) + "</dirname>\n</exegadget>";
  }
  tovik::GadgetDescriptor descriptor;
  if (descriptorBytes.size() > 0xFFFFFFFFu ||
      !descriptor.Parse(descriptorBytes.data(), static_cast<unsigned>(descriptorBytes.size()))) {
    return Error("the descriptor is not a complete XML document; the installer would end at once");
  }
  dirname = descriptor.dirname;
  if (dirname != top) {
    return Error("the folder name \"" + platform::LocalToUtf8Text(dirname) +
                 "\" is not the archive's top folder \"" + platform::LocalToUtf8Text(top) + "\"");
  }

  // The bundle.
  std::string folderUtf8 = platform::LocalToUtf8Text(top);
  platform::ResourceBundle bundle;
  bundle.Add(platform::kTypeString, 128, kJapanese, kDummyString);
  bundle.Add(platform::kTypeString, 129, kJapanese,
             options.prompt.value_or(gadget ? kGadgetPrompt : kScreenSaverPrompt));
  bundle.Add(platform::kTypeString, 130, kJapanese,
             options.footer.value_or(gadget ? kGadgetFooter : kScreenSaverFooter));
  bundle.Add(platform::kTypeString, 131, kJapanese, kind);
  bundle.Add(platform::kTypeString, 132, kJapanese, options.listName.value_or(folderUtf8));
  bundle.Add(platform::kTypeBinary, 151, kJapanese, std::move(archiveBytes));
  bundle.Add(platform::kTypeBinary, 154, kJapanese, descriptorBytes);
  bundle.AddNamed(platform::kTypeSetting, "downloadPageAddress", platform::kLanguageNeutral,
                  options.downloadPage);
  int status = 0;
  if (options.pictures && !AddPictures(*options.pictures, &bundle, &status)) return status;
  std::string bundleBytes = bundle.Serialize();
  if (bundleBytes.empty()) return Error("the resources are too large for a bundle");

  // The bare program, without a bundle that it may carry already.
  platform::ResourceBundle old;
  uint64_t programSize = 0;
  old.ReadFromFile(stub, &programSize);
  std::string program;
  if (!ReadWholeFile(stub, &program, &error) || program.empty()) {
    return Error(stub + ": the bare installer cannot be read");
  }
  program.resize(programSize);

  fs::perms perms = fs::status(stub, ec).permissions();
  if (ec) perms = fs::perms::owner_all;
  if (!WriteProgram(options.output, program + bundleBytes, perms & fs::perms::all, &error)) {
    return Error(error);
  }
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
