#include "maker/installer_maker.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <utility>
#include <vector>

#include "bundle/bundle_writer.h"
#include "bundle/resource_check.h"
#include "maker/elf_mark.h"
#include "maker/pe_bundle.h"
#include "maker/pe_image.h"
#include "package/addon_version.h"
#include "package/gadget_descriptor.h"
#include "package/pack_check.h"
#include "package/pack_names.h"
#include "package/pack_writer.h"
#include "package/user_file_patterns.h"
#include "platform/ascii.h"
#include "platform/bounded_reader.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/fs_path.h"
#include "platform/file_identity.h"
#include "platform/guid.h"
#include "platform/local_text.h"
#include "platform/replace_file.h"
#include "platform/run_program.h"
#include "resources/installer_texts.h"
#include "resources/resource_ids.h"
#include "xml/xml_serializable.h"

namespace tovik::maker {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kJapanese = platform::kLanguageJapanese;

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// The kind of the item at nativePath, links followed; false, with a one-line
// reason, when it cannot be found out. Nothing is opened, so a FIFO cannot
// block.
bool KindOf(const std::string& nativePath, fs::file_type* kind, std::string* error) {
  std::error_code ec;
  *kind = fs::status(platform::FsPath(nativePath), ec).type();
  if (!ec) return true;
  return Fail(error, nativePath + (*kind == fs::file_type::not_found ? ": no such file or folder"
                                                                     : ": " + ec.message()));
}

// True when nativePath names a regular file (links followed); else false with
// a one-line reason.
bool IsRegularFile(const std::string& nativePath, std::string* error) {
  fs::file_type kind;
  if (!KindOf(nativePath, &kind, error)) return false;
  if (kind == fs::file_type::regular) return true;
  return Fail(error, nativePath + (kind == fs::file_type::directory ? ": a folder, not a file"
                                                                    : ": not a regular file"));
}

// Reads the regular file at nativePath whole through the file layer; false,
// with a one-line reason, for anything else. The kind is looked at before the
// file is opened, since opening a FIFO would wait for a writer.
bool ReadWholeFile(const std::string& nativePath, std::string* bytes, std::string* error) {
  if (!IsRegularFile(nativePath, error)) return false;
  std::string path;
  if (!platform::FaithfulProgramPath(nativePath, &path)) {
    return Fail(error, nativePath + ": a name with a backslash");
  }
  platform::File in;
  try {
    if (in.OpenRead(path)) {
      const uint64_t size = in.Length();
      bytes->resize(size);
      platform::BoundedReader reader(in, 0, size);
      if (reader.Take(bytes->data(), size)) return true;
    }
  } catch (const platform::FileError&) {
  }
  return Fail(error, nativePath + ": cannot be read");
}

// True when the open file begins as a Windows program does ("MZ"); it is
// read from its start.
bool BeginsAsWindowsProgram(platform::File& file) {
  char magic[2] = {};
  file.Seek(0);
  return file.Read(magic, 2) == 2 && bundle::BeginsAsWindowsProgram(std::string_view(magic, 2));
}

// The bare installer, open: where its program ends, before a bundle that it
// may carry already, and whether it is a Windows program.
struct Stub {
  std::string name;  // as it was given, for the messages
  platform::File file;
  uint64_t programSize = 0;
  bool windows = false;
};

// Opens the bare installer at the native path name. False, with a one-line
// error, for a stub that cannot be read, and for one that is neither a
// Windows program nor an ELF program that carries the installer's mark:
// anything else appended to would be no installer.
bool OpenStub(const std::string& name, Stub* stub, std::string* error) {
  stub->name = name;
  std::string path;
  if (!platform::FaithfulProgramPath(name, &path)) {
    return Fail(error, name + ": a name with a backslash");
  }
  tovik::bundle::ResourceBundle old;
  // A stub without a bundle is the usual case: programSize is then its whole
  // length, so the result says nothing more.
  (void)old.ReadFromFile(name, &stub->programSize);
  if (stub->programSize == 0 || !stub->file.OpenRead(path) || stub->file.Length() < 2) {
    return Fail(error, name + ": the bare installer cannot be read");
  }
  stub->windows = BeginsAsWindowsProgram(stub->file);
  std::string why;
  if (!stub->windows && !CarriesInstallerMark(stub->file, stub->programSize, &why)) {
    return Fail(error, name + ": " + why);
  }
  return true;
}

// The names of the pictures that --pictures takes from its folder, in any
// letter case (Windows users write "Bitmap140.BMP").
constexpr char kPictureName[] = "(bitmap|icon)([0-9]{1,5})\\.(bmp|ico)";

const std::regex& PictureName() {
  static const std::regex name(kPictureName, std::regex::ECMAScript | std::regex::icase);
  return name;
}

// The files of folder named as pictures, by their names with the ASCII
// letters in lower case (sorted, so that the bundle is reproducible); false,
// with a one-line error, when folder is not a readable folder or two of the
// names differ only in letter case, which would be one picture on Windows.
// Whatever else lies there is left alone, whatever it is.
bool PictureFiles(const std::string& folder, std::map<std::string, fs::path>* files,
                  std::string* error) {
  fs::file_type kind;
  if (!KindOf(folder, &kind, error)) return false;
  if (kind != fs::file_type::directory) return Fail(error, folder + ": not a folder");
  std::error_code ec;
  std::vector<fs::path> found;
  fs::directory_iterator it(platform::FsPath(folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (std::regex_match(platform::NativeOf(it->path().filename()), PictureName())) {
      found.push_back(it->path());
    }
  }
  if (ec) return Fail(error, folder + ": " + ec.message());
  // Sorted first, so that a clash names the same two whatever the listing order.
  std::sort(found.begin(), found.end());
  for (const fs::path& path : found) {
    std::string fileName = platform::NativeOf(path.filename());
    std::string folded = fileName;
    for (char& c : folded) c = platform::AsciiLower(c);
    auto [at, added] = files->emplace(folded, path);
    if (!added) {
      return Fail(error, platform::NativeOf(path) + ": differs from \"" +
                             platform::NativeOf(at->second.filename()) + "\" only in letter case");
    }
  }
  return true;
}

// False, with a one-line error naming both, when the output (links followed,
// a second name included) is one of the installer's inputs: the installer
// replaces the output only once it is complete, so the input would be read
// whole and then be lost. An input whose name holds a backslash is refused,
// since its program path would lead elsewhere and it could not be looked at.
bool OutputIsNoInput(const InstallerRequest& request, fs::file_type sourceKind,
                     const std::string& outputPath, std::string* error) {
  std::vector<std::pair<std::string, std::string>> inputs;  // what it is, its native path
  if (sourceKind == fs::file_type::regular)
    inputs.emplace_back("the add-on's archive", request.source);
  if (request.descriptor) inputs.emplace_back("the descriptor", *request.descriptor);
  inputs.emplace_back("the bare installer", request.stub);
  if (request.signing) {
    inputs.emplace_back("the certificate", request.signing->certificate);
    if (request.signing->key) inputs.emplace_back("the key", *request.signing->key);
    if (request.signing->passwordFile) {
      inputs.emplace_back("the password file", *request.signing->passwordFile);
    }
  }
  if (request.pictures) {
    std::map<std::string, fs::path> pictures;
    if (!PictureFiles(*request.pictures, &pictures, error)) return false;
    for (const auto& picture : pictures)
      inputs.emplace_back("the picture", platform::NativeOf(picture.second));
  }
  platform::FileIdentity output, input;
  const bool exists = platform::GetFileIdentity(outputPath, &output);
  for (const auto& [what, native] : inputs) {
    std::string path;
    if (!platform::FaithfulProgramPath(native, &path))
      return Fail(error, native + ": a name with a backslash");
    if (exists && platform::GetFileIdentity(path, &input) && input == output) {
      return Fail(error, request.output + ": the output is " + what + " " + native +
                             ", which it would overwrite; nothing is written");
    }
  }
  return true;
}

// What Make gathers on its way, step by step.
struct Making {
  std::string kind;  // "GADGET" or "SS"
  bool gadget = true;
  WindowsParts windows;
  fs::file_type sourceKind = fs::file_type::none;
  std::string outputPath;  // program form
  Stub stub;
  // The archive packed from a folder: a replacement of the output that is
  // never committed, so that it lies beside the output, on the same disk,
  // goes on every way out, and is cleared by the next run after a kill.
  std::optional<platform::FileReplacement> scratch;
  // The archive to carry, open once: checked, its index read and then copied
  // from here while the installer is written, never held in memory.
  platform::File archiveFile;
  PackArchive archive;
  std::string top;  // the archive's top folder
  std::string descriptorBytes;
  GadgetDescriptor descriptor;
  tovik::bundle::ResourceBundle bundle;
};

// The kind, which decides the default texts, and every text of the request:
// each must fit the local code page.
bool CheckTexts(const InstallerRequest& request, Making* m, std::string* error) {
  m->kind = request.kind;
  for (char& c : m->kind) c = platform::AsciiUpper(c);
  if (m->kind != "GADGET" && m->kind != "SS") {
    return Fail(error, "unknown kind \"" + request.kind + "\" (gadget or ss)");
  }
  m->gadget = m->kind == "GADGET";
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"--title", &request.title},        {"--dirname", &request.dirname},
      {"--guid", &request.guid},          {"--gadgetname", &request.gadgetname},
      {"--list-name", &request.listName}, {"--prompt", &request.prompt},
      {"--footer", &request.footer},
  };
  for (const auto& [option, value] : texts) {
    if (*value && !platform::LocalCodePageHolds(**value)) {
      return Fail(error, std::string(option) + ": not UTF-8 text that the local code page (" +
                             std::to_string(platform::LocalCodePage()) + ") can hold");
    }
  }
  if (!platform::LocalCodePageHolds(request.downloadPage) || request.downloadPage.empty() ||
      request.downloadPage[0] == '-') {
    return Fail(error, "--download-page: not a usable address");
  }
  if (request.userFiles.size() > GadgetDescriptor::kMaxUserFiles) {
    return Fail(error, "--user-file: more than " + std::to_string(GadgetDescriptor::kMaxUserFiles) +
                           " patterns");
  }
  for (const std::string& pattern : request.userFiles) {
    std::string why;
    if (!platform::LocalCodePageHolds(pattern)) {
      return Fail(error, "--user-file: \"" + pattern +
                             "\" is not UTF-8 text that the local code page (" +
                             std::to_string(platform::LocalCodePage()) + ") can hold");
    }
    if (!IsUserFilePattern(platform::Utf8ToLocalText(pattern), &why)) {
      return Fail(error, "--user-file: \"" + pattern +
                             "\" is not a pattern of files in the add-on's folder: " + why);
    }
  }
  return true;
}

// What only a Windows installer carries: its version resource and its
// signature's files.
bool CheckWindowsParts(const InstallerRequest& request, Making* m, std::string* error) {
  WindowsParts& windows = m->windows;
  windows.version.emplace();
  windows.version->version = {1, 0, 0, 0};
  if (request.addonVersion && !ParseVersion(*request.addonVersion, &windows.version->version)) {
    return Fail(error, "--addon-version: \"" + *request.addonVersion +
                           "\" is not 1 to 4 numbers up to 65535 (X[.Y[.Z[.W]]])");
  }
  if (request.author) {
    if (!platform::LocalCodePageHolds(*request.author)) {
      return Fail(error, "--author: not UTF-8 text that the local code page (" +
                             std::to_string(platform::LocalCodePage()) + ") can hold");
    }
    windows.version->company = platform::LocalToUtf16(platform::Utf8ToLocalText(*request.author));
  }
  // The output's own name, whatever characters it holds, as Explorer shows it.
  const fs::path outputName = platform::FsPath(request.output).filename();
  windows.version->originalFilename =
      platform::LocalToUtf16(platform::ProgramPath(platform::NativeOf(outputName)));
  windows.version->internalName =
      platform::LocalToUtf16(platform::ProgramPath(platform::NativeOf(outputName.stem())));
  if (!request.signing) return true;
  const SigningSpec& signing = *request.signing;
  const std::pair<const char*, std::optional<std::string>> files[] = {
      {"--sign-cert", signing.certificate},
      {"--sign-key", signing.key},
      {"--sign-password-file", signing.passwordFile}};
  for (const auto& [option, path] : files) {
    if (path && !IsRegularFile(*path, error))
      return Fail(error, std::string(option) + ": " + *error);
  }
  if (signing.timestampUrl && signing.timestampUrl->empty()) {
    return Fail(error, "--timestamp-url: not a usable address");
  }
  // A bare installer that is no Windows program is refused as such when it
  // is read, whatever signs.
  if (IsWindowsProgram(request.stub) &&
      (!ChooseSigner(signing.tool, SystemSignerSearch(), &windows.signer, error) ||
       !SignerTakes(windows.signer, signing, error))) {
    return false;
  }
  windows.signing = signing;
  windows.downloadPage = request.downloadPage;
  return true;
}

// Every input is looked at before anything is made, so that a wrong path
// costs no packing; the bare installer is opened here, once, and stays open
// until the installer is written.
bool CheckInputs(const InstallerRequest& request, Making* m, std::string* error) {
  if (!KindOf(request.source, &m->sourceKind, error)) return false;
  if (m->sourceKind != fs::file_type::directory && m->sourceKind != fs::file_type::regular) {
    return Fail(error, request.source + ": not a folder or a regular file");
  }
  if (request.descriptor && !IsRegularFile(*request.descriptor, error)) return false;
  // The bundle reader opens the bare installer as it is given, so its kind
  // must be known first.
  if (!IsRegularFile(request.stub, error)) return Fail(error, "the bare installer: " + *error);
  if (!OpenStub(request.stub, &m->stub, error)) return false;
  fs::file_type outputKind;
  std::string ignored;
  if (KindOf(request.output, &outputKind, &ignored) && outputKind != fs::file_type::regular) {
    return Fail(error, request.output + ": exists and is not a regular file");
  }
  if (!platform::FaithfulProgramPath(request.output, &m->outputPath)) {
    return Fail(error, request.output + ": a name with a backslash");
  }
  if (!OutputIsNoInput(request, m->sourceKind, m->outputPath, error)) return false;
  // What a run that was killed left beside the output goes first.
  platform::RemoveStaleReplaceTemps(m->outputPath);
  return true;
}

// Packs the folder of the request into the scratch file; archivePath
// receives its program path. The packed archive is read once more at once
// and thrown away, so nothing of it is made durable.
bool PackFolder(const InstallerRequest& request, Making* m, std::string* archivePath,
                std::string* error) {
  PackWriter writer;
  SystemTime stamp;
  if (!PackStampFromEnvironment(&stamp, error)) return false;
  writer.SetTreeStamp(stamp);
  if (!writer.AddFolderTree(request.source, error)) return false;
  bool inFolder = false;
  const std::string inTheWay = writer.GatheredItemAt(m->outputPath, &inFolder);
  if (!inTheWay.empty()) {
    return Fail(error, request.output +
                           (inFolder ? ": the installer would lie inside the folder being packed, "
                                     : ": the installer would overwrite the packed file ") +
                           platform::NativePath(inTheWay) + "; nothing is written");
  }
  platform::FileReplacement& packed = m->scratch.emplace(m->outputPath);
  if (!packed.Begin()) return Fail(error, request.output + ": " + packed.cause());
  *archivePath = packed.newPath();
  if (!writer.WriteTo(packed.file(), platform::NativePath(*archivePath), error)) return false;
  packed.file().Close();
  return true;
}

// The archive to carry, packed from a folder or taken as it is, opened once,
// checked as tovik-pack check does, its index read and its top folder found.
bool PrepareArchive(const InstallerRequest& request, Making* m, std::string* error) {
  std::string archivePath;
  if (m->sourceKind == fs::file_type::directory) {
    if (!PackFolder(request, m, &archivePath, error)) return false;
  } else if (!platform::FaithfulProgramPath(request.source, &archivePath)) {
    return Fail(error, request.source + ": a name with a backslash");
  }
  const std::string refused = request.source + ": refused by tovik-pack check: ";
  if (!m->archiveFile.OpenRead(archivePath))
    return Fail(error, refused + "cannot open the archive");
  std::vector<std::string> problems = CheckPackArchive(m->archiveFile);
  if (!problems.empty()) {
    std::string more = problems.size() == 1
                           ? ""
                           : " (and " + std::to_string(problems.size() - 1) + " more problems)";
    return Fail(error, refused + problems.front() + more);
  }
  m->archive.SetRange({&m->archiveFile, 0, m->archiveFile.Length()});
  if (!m->archive.ReadIndex()) {
    return Fail(error, request.source + ": not a readable pack archive");
  }
  std::string why;
  if (!TopFolder(m->archive, &m->top, &why)) return Fail(error, request.source + ": " + why);
  return true;
}

// The patterns, quoted and joined for an error.
std::string QuotedList(const std::vector<std::string>& texts) {
  std::string list;
  for (const std::string& text : texts) list += (list.empty() ? "\"" : ", \"") + text + "\"";
  return list;
}

// A descriptor file's own version and settings files, which must be ones,
// against the options': the options' are added to the copy that the
// installer carries where the file has none, and must be the file's where it
// has them, so that no installer says two things of its add-on. The file's
// bytes stay as they are unless something is added.
bool CarryVersionAndUserFiles(const InstallerRequest& request, Making* m, std::string* error) {
  const GadgetDescriptor& descriptor = m->descriptor;
  const std::string& file = *request.descriptor;
  std::optional<std::string> addVersion;
  if (descriptor.version) {
    const std::string own = platform::LocalToUtf8Text(*descriptor.version);
    const std::optional<AddonVersion> version = descriptor.Version();
    if (!version) {
      return Fail(error, file + ": the version \"" + own +
                             "\" is not 1 to 4 numbers up to 65535 (X[.Y[.Z[.W]]])");
    }
    if (request.addonVersion && ParseAddonVersion(*request.addonVersion) != version) {
      return Fail(error, "--addon-version " + *request.addonVersion + " differs from the version " +
                             own + " of " + file);
    }
    if (!request.addonVersion) m->windows.version->version = version->numbers;
  } else {
    addVersion = request.addonVersion;
  }
  std::vector<std::string> own;
  for (const std::string& pattern : descriptor.userfiles) {
    own.push_back(platform::LocalToUtf8Text(pattern));
    std::string why;
    if (!IsUserFilePattern(pattern, &why)) {
      return Fail(error, file + ": the userfile \"" + own.back() +
                             "\" is not a pattern of files in the add-on's folder: " + why);
    }
  }
  std::vector<std::string> addUserFiles;
  if (own.empty()) {
    addUserFiles = request.userFiles;
  } else if (!request.userFiles.empty() && request.userFiles != own) {
    return Fail(error, "--user-file " + QuotedList(request.userFiles) +
                           " differs from the userfile elements " + QuotedList(own) + " of " +
                           file);
  }
  const std::string added = AddedDescriptorElements(addVersion, addUserFiles);
  if (added.empty()) return true;
  std::string& bytes = m->descriptorBytes;
  const size_t at = DescriptorRootEndTag(bytes);
  if (at == std::string::npos) {
    return Fail(error, file + ": there is no root element exegadget to add " +
                           (addVersion ? "the version" : "the settings files") + " to");
  }
  // One element a line where the file writes them so; inline where it does not.
  const bool ownLine = at > 0 && bytes[at - 1] == '\n';
  bytes.insert(at, ownLine ? added : added.substr(0, added.size() - 1));
  if (bytes.size() > 0xFFFFFFFFu ||
      !m->descriptor.Parse(bytes.data(), static_cast<unsigned>(bytes.size()))) {
    return Fail(error, file + ": the descriptor is not complete once the elements are added");
  }
  return true;
}

// The descriptor, from its file or made of its fields, and the folder name it
// gives, which the installer's existence test looks for.
bool MakeDescriptor(const InstallerRequest& request, Making* m, std::string* error) {
  std::string& bytes = m->descriptorBytes;
  if (request.descriptor) {
    if (!ReadWholeFile(*request.descriptor, &bytes, error)) return false;
    // A descriptor written on Windows ends its lines with CR LF, one written
    // on Linux with LF; the installer carries the one form that the parser
    // reads either as, so that both give the same installer.
    bytes = WithXmlLineEnds(bytes);
    if (!platform::LocalCodePageHolds(bytes)) {
      return Fail(error, *request.descriptor +
                             ": not UTF-8 text that the local code page can hold throughout");
    }
  } else {
    std::string dirname = request.dirname.value_or(platform::LocalToUtf8Text(m->top));
    std::string guid;
    if (!request.guid) {
      guid = platform::NewGuid();
    } else if (!NormalGuid(*request.guid, &guid)) {
      return Fail(error,
                  "--guid: not a GUID in registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    }
    bytes = DescriptorText(guid, request.gadgetname.value_or(dirname), *request.title, dirname,
                           request.addonVersion, request.userFiles);
  }
  if (bytes.size() > 0xFFFFFFFFu ||
      !m->descriptor.Parse(bytes.data(), static_cast<unsigned>(bytes.size()))) {
    return Fail(error,
                "the descriptor is not a complete XML document; the installer would end at once");
  }
  if (request.descriptor && !CarryVersionAndUserFiles(request, m, error)) return false;
  if (m->descriptor.dirname != m->top) {
    return Fail(error, "the folder name \"" + platform::LocalToUtf8Text(m->descriptor.dirname) +
                           "\" is not the archive's top folder \"" +
                           platform::LocalToUtf8Text(m->top) + "\"");
  }
  return true;
}

// The installer's resources: its texts, the archive (whose data stays in its
// file), the descriptor, the download page and the pictures.
bool FillResources(const InstallerRequest& request, Making* m, std::string* error) {
  tovik::bundle::ResourceBundle& bundle = m->bundle;
  const bool gadget = m->gadget;
  bundle.Add(platform::kTypeString, TOVIK_STRING_UNUSED, kJapanese, TOVIK_TEXT_UNUSED);
  bundle.Add(
      platform::kTypeString, TOVIK_STRING_PROMPT, kJapanese,
      request.prompt.value_or(gadget ? TOVIK_TEXT_GADGET_PROMPT : TOVIK_TEXT_SCREEN_SAVER_PROMPT));
  bundle.Add(
      platform::kTypeString, TOVIK_STRING_FOOTER, kJapanese,
      request.footer.value_or(gadget ? TOVIK_TEXT_GADGET_FOOTER : TOVIK_TEXT_SCREEN_SAVER_FOOTER));
  bundle.Add(platform::kTypeString, TOVIK_STRING_KIND, kJapanese, m->kind);
  bundle.Add(platform::kTypeString, TOVIK_STRING_LIST_NAME, kJapanese,
             request.listName.value_or(platform::LocalToUtf8Text(m->top)));
  // The archive's data is copied from archiveFile as the installer is written.
  bundle.Add(platform::kTypeBinary, TOVIK_BIN_PACK_ARCHIVE, kJapanese, "");
  bundle.Add(platform::kTypeBinary, TOVIK_BIN_DESCRIPTOR, kJapanese, m->descriptorBytes);
  bundle.AddNamed(platform::kTypeSetting, "downloadPageAddress", platform::kLanguageNeutral,
                  request.downloadPage);
  if (request.pictures && !AddPictures(*request.pictures, &bundle, error)) return false;
  m->windows.title = platform::LocalToUtf8Text(m->descriptor.title);
  m->windows.version->description = platform::LocalToUtf16(m->descriptor.title);
  return true;
}

// The first line of a helper program's complaint: its first line that says
// something, past prompts (lines that end with a colon, as OpenSSL's "Enter
// PEM pass phrase:" before it finds that nobody answers).
std::string Complaint(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line.back() != ':') return line;
    start = end + 1;
  }
  return {};
}

// Reads the Windows program just written at path (in pieces, program) back
// as the installer's reader will, the data that lies in files checked by its
// CRC-32 where it was written rather than read into memory. False, with a
// one-line error naming stub, when it cannot be read back or its resources
// are not exactly image's: no installer that Windows could not read is ever
// committed, whatever the stub or a fault of the writer.
bool ReadBack(const std::string& path, const std::vector<PePiece>& program, const PeImage& image,
              const std::string& stub, std::string* error) {
  const auto fail = [&](const std::string& why) {
    return Fail(error, stub + ": the installer made of it cannot be read back (" + why +
                           "); nothing is written");
  };
  platform::File written;
  if (!written.OpenRead(path)) return fail("it cannot be opened");
  std::string bytes;
  std::vector<PeHole> holes;
  uint64_t offset = 0;
  for (const PePiece& piece : program) {
    if (piece.inFile()) {
      PeHole& hole = holes.emplace_back();
      hole.offset = offset;
      if (!ScanFileData({&written, offset, piece.size()}, &hole.data) ||
          hole.data.crc != piece.file.crc) {
        return fail("the add-on's archive is not what was written");
      }
    } else {
      const size_t at = bytes.size();
      bytes.resize(at + piece.bytes.size());
      written.Seek(offset);
      if (written.Read(bytes.data() + at, piece.bytes.size()) != piece.bytes.size()) {
        return fail("it is shorter than what was written");
      }
    }
    offset += piece.size();
  }
  if (written.Length() != offset) return fail("it is longer than what was written");
  PeImage back;
  std::string why;
  if (!back.Read(std::move(bytes), std::move(holes), &why)) return fail(why);
  // The check value was stamped into the written pieces after the image was
  // laid out, so the image holds its place only: it is compared for its
  // place and size, and the value itself by running the installer's check.
  std::vector<PeResource> expected = image.resources();
  const PeId checkType = PeId::Name(platform::kTypeBinary);
  const PeId checkName = PeId::Number(bundle::kResourceCheckNumber);
  for (PeResource& r : expected) {
    if (!SameResource(r, checkType, checkName, r.language) || r.inFile()) continue;
    for (const PeResource& o : back.resources()) {
      if (SameResource(o, checkType, checkName, r.language) && !o.inFile() &&
          o.data.size() == r.data.size()) {
        r.data = o.data;
      }
    }
  }
  if (!SameResources(back.resources(), expected)) {
    return fail("its resources are not those that were put");
  }
  if (!bundle::PeCheckPasses(bundle::ReadAtOf(written), written.Length())) {
    return fail("its check value does not match its bytes");
  }
  return true;
}

// Signs the Windows program with windows.signer, which reads the
// certificate, the key and the password itself, and writes the signed program
// to out. The program goes through a scratch file beside the output, which
// signtool signs in place and osslsigncode signs into another; both go on
// every way out, and the next run clears them after a kill.
bool Sign(const WindowsParts& windows, const std::string& outputPath,
          const std::vector<PePiece>& program, const PeImage& image, const std::string& stub,
          platform::File& out, std::string* error) {
  const SigningSpec& signing = *windows.signing;
  const Signer& signer = windows.signer;
  platform::FileReplacement unsignedFile(outputPath), signedFile(outputPath);
  if (!unsignedFile.Begin() || !signedFile.Begin()) {
    return Fail(error,
                platform::NativePath(outputPath) + ": no scratch file can be made beside it");
  }
  if (!WritePieces(program, unsignedFile.file())) {
    return Fail(error, "the add-on's archive changed while it was read");
  }
  unsignedFile.file().Close();
  if (!ReadBack(unsignedFile.newPath(), program, image, stub, error)) return false;
  signedFile.file().Close();
  // osslsigncode writes its output anew; an empty file in the way is removed
  // first, so that nothing of it can pass for a signed program.
  // One that cannot be removed makes osslsigncode fail, and that is reported.
  (void)platform::RemoveFile(signedFile.newPath());
  const bool inPlace = signer.form == SignerForm::Signtool;
  const std::string& result = inPlace ? unsignedFile.newPath() : signedFile.newPath();
  std::vector<std::string> arguments = SignerArguments(
      signer, signing, windows.title, windows.downloadPage,
      platform::NativePath(unsignedFile.newPath()), platform::NativePath(signedFile.newPath()));
  for (std::string& argument : arguments) argument = platform::ProgramText(argument);
  const std::string programText = platform::ProgramText(signer.program);
  platform::ProgramRun run;
  std::string why;
  if (!platform::RunProgram(programText, arguments, &run, &why)) {
    // The reason begins with the program as RunProgram was given it.
    if (why.rfind(programText, 0) == 0) why = signer.program + why.substr(programText.size());
    return Fail(error, "--sign: " + why);
  }
  if (run.status != 0) {
    std::string complaint = Complaint(run.errors);
    if (complaint.empty()) complaint = "failed with status " + std::to_string(run.status);
    return Fail(error, "--sign: " + signer.program + ": " + complaint);
  }
  // A program that signs in place and ends well may still have left the file
  // as it was: what is taken must carry a certificate table.
  platform::File in;
  bundle::PeCheckLayout layout;
  if (!in.OpenRead(result) || !BeginsAsWindowsProgram(in) ||
      !bundle::FindPeCheckLayout(bundle::ReadAtOf(in), &layout) || layout.certificates.size == 0) {
    return Fail(error, "--sign: " + signer.program + " wrote no signed program");
  }
  const uint64_t length = in.Length();
  if (out.CopyFrom(in, 0, length) != length) {
    return Fail(error, "--sign: " + signer.program + " wrote no signed program");
  }
  return true;
}

bool WriteFromStub(const std::string& output, const std::string& outputPath, Stub& stub,
                   const tovik::bundle::ResourceBundle& bundle, std::string* error,
                   const WindowsParts& windows, const tovik::bundle::BundleFileData& fileData);

bool Make(const InstallerRequest& request, std::string* error) {
  Making m;
  if (!CheckTexts(request, &m, error) || !CheckWindowsParts(request, &m, error) ||
      !CheckInputs(request, &m, error) || !PrepareArchive(request, &m, error) ||
      !MakeDescriptor(request, &m, error) || !FillResources(request, &m, error)) {
    return false;
  }
  const tovik::bundle::BundleEntry* archiveEntry =
      m.bundle.Find(platform::kTypeBinary, TOVIK_BIN_PACK_ARCHIVE, kJapanese);
  const platform::FileRange archiveRange{&m.archiveFile, 0, m.archiveFile.Length()};
  return WriteFromStub(request.output, m.outputPath, m.stub, m.bundle, error, m.windows,
                       {{archiveEntry, archiveRange}});
}

}  // namespace

bool MakeInstaller(const InstallerRequest& request, std::string* error) {
  try {
    return Make(request, error);
  } catch (const platform::FileError& e) {
    return Fail(error, platform::NativePath(e.path()) + ": " + e.cause());
  }
}

bool ParseVersion(const std::string& text, std::array<uint16_t, 4>* version) {
  const std::optional<AddonVersion> parsed = ParseAddonVersion(text);
  if (!parsed) return false;
  *version = parsed->numbers;
  return true;
}

bool IsWindowsProgram(const std::string& nativePath) {
  std::string ignored, path;
  if (!IsRegularFile(nativePath, &ignored) || !platform::FaithfulProgramPath(nativePath, &path)) {
    return false;
  }
  platform::File in;
  try {
    return in.OpenRead(path) && BeginsAsWindowsProgram(in);
  } catch (const platform::FileError&) {
    return false;
  }
}

bool NormalGuid(const std::string& guid, std::string* normal) {
  static const std::regex form(
      "\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}");
  if (!std::regex_match(guid, form)) return false;
  *normal = guid;
  for (char& c : *normal) c = platform::AsciiUpper(c);
  return true;
}

std::string AddedDescriptorElements(const std::optional<std::string>& version,
                                    const std::vector<std::string>& userFiles) {
  std::string text;
  if (version) {
    text += "<version>";
    AppendEscaped(*version, &text);
    text += "</version>\n";
  }
  for (const std::string& pattern : userFiles) {
    text += "<userfile>";
    AppendEscaped(pattern, &text);
    text += "</userfile>\n";
  }
  return text;
}

std::string DescriptorText(const std::string& guid, const std::string& gadgetname,
                           const std::string& title, const std::string& dirname,
                           const std::optional<std::string>& version,
                           const std::vector<std::string>& userFiles) {
  std::string text = "<?xml version=\"1.0\" ?><exegadget>\n<guid>";
  AppendEscaped(guid, &text);
  text += "</guid>\n<gadgetname>";
  AppendEscaped(gadgetname, &text);
  text += "</gadgetname>\n<title>";
  AppendEscaped(title, &text);
  text += "</title>\n<dirname>";
  AppendEscaped(dirname, &text);
  text += "</dirname>\n" + AddedDescriptorElements(version, userFiles) + "</exegadget>";
  return text;
}

bool TopFolder(const PackArchive& archive, std::string* top, std::string* why) {
  const auto& entries = archive.entries();
  if (entries.empty()) {
    *why = "the archive is empty; it must hold the add-on's folder";
    return false;
  }
  auto first = SplitName(entries.front()->name);
  if (!entries.front()->IsFolder() || first.size() != 1) {
    *why = "the archive's first entry is not a folder at its top";
    return false;
  }
  *top = std::string(first.front());
  for (const auto& entry : entries) {
    auto parts = SplitName(entry->name);
    if (parts.empty() || parts.front() != *top) {
      *why = "the archive holds more than one top folder (" +
             platform::LocalToUtf8Text(entry->name) + ")";
      return false;
    }
  }
  return true;
}

bool AddPictures(const std::string& folder, bundle::ResourceBundle* bundle, std::string* error) {
  std::map<std::string, fs::path> files;
  if (!PictureFiles(folder, &files, error)) return false;
  for (const auto& [fileName, path] : files) {
    std::smatch m;
    if (!std::regex_match(fileName, m, PictureName())) continue;
    bool bitmap = m[1] == "bitmap";
    if (bitmap != (m[3] == "bmp")) continue;
    unsigned long number = std::stoul(m[2]);
    if (number > 0xFFFF) continue;
    std::string bytes;
    if (!ReadWholeFile(platform::NativeOf(path), &bytes, error)) return false;
    bool valid = bitmap ? bytes.compare(0, 2, "BM") == 0
                        : bytes.size() >= 4 && bytes.compare(0, 4, std::string("\0\0\1\0", 4)) == 0;
    if (!valid) {
      return Fail(error, platform::NativeOf(path) + (bitmap ? ": not a BMP picture" : ": not an ICO icon"));
    }
    bundle->Add(bitmap ? platform::kTypeBitmap : platform::kTypeIcon, static_cast<uint16_t>(number),
                kJapanese, std::move(bytes));
  }
  return true;
}

namespace {

// Writes output (outputPath in program form) from the open stub and bundle,
// as WriteInstaller does.
bool WriteFromStub(const std::string& output, const std::string& outputPath, Stub& stub,
                   const tovik::bundle::ResourceBundle& bundle, std::string* error,
                   const WindowsParts& windows, const tovik::bundle::BundleFileData& fileData) {
  // The Windows program takes the resources into its own resource section,
  // the archive copied from its file as the rest of the program is written;
  // the program for Linux is copied and the bundle follows it.
  std::vector<PePiece> windowsProgram;
  PeImage image;
  if (stub.windows) {
    std::string stubBytes(stub.programSize, '\0');
    platform::BoundedReader reader(stub.file, 0, stub.programSize);
    if (!reader.Take(stubBytes.data(), stub.programSize)) {
      return Fail(error, stub.name + ": cannot be read");
    }
    if (!image.Read(std::move(stubBytes), error)) return Fail(error, stub.name + ": " + *error);
    if (!PutBundle(bundle, &image, error, fileData)) return false;
    if (windows.version && !PutVersionInfo(*windows.version, &image, error)) return false;
    // Run from a share or a removable drive, a small installer is copied
    // whole into memory first, so that it keeps running when the medium
    // goes. A large one is not: the copy would cost the add-on's size in
    // memory and time before the window opens, and would not even serve,
    // since the installer reads its archive from its own file. A medium
    // that goes then fails that read or ends the program, and the journal
    // undoes what was done, at once or when an installer next starts.
    if (image.ResourcesSize() < kPeLargeResources) {
      image.AddCharacteristics(kPeNetRunFromSwap | kPeRemovableRunFromSwap);
    } else {
      image.RemoveCharacteristics(kPeNetRunFromSwap | kPeRemovableRunFromSwap);
    }
    if (!image.Write(&windowsProgram, error) || !StampCheckValue(&windowsProgram, error)) {
      return Fail(error, stub.name + ": " + *error);
    }
  } else if (windows.signing) {
    return Fail(error, stub.name + ": not a Windows program, which alone can be signed");
  }
  std::error_code ec;
  fs::perms perms = fs::status(platform::FsPath(stub.name), ec).permissions() & fs::perms::all;
  if (ec) perms = fs::perms::owner_all;
  perms |= fs::perms::owner_read | fs::perms::owner_exec;

  platform::RemoveStaleReplaceTemps(outputPath);
  platform::FileReplacement replacement(outputPath, static_cast<unsigned>(perms));
  if (!replacement.Begin()) return Fail(error, output + ": " + replacement.cause());
  try {
    if (stub.windows && windows.signing) {
      if (!Sign(windows, outputPath, windowsProgram, image, stub.name, replacement.file(), error)) {
        return false;
      }
    } else if (stub.windows) {
      if (!WritePieces(windowsProgram, replacement.file())) {
        return Fail(error, "the add-on's archive changed while it was read");
      }
      if (!ReadBack(replacement.newPath(), windowsProgram, image, stub.name, error)) return false;
    } else if (!tovik::bundle::WriteBundle({&stub.file, 0, stub.programSize}, bundle, fileData,
                                           replacement.file(), error)) {
      return false;
    }
  } catch (const platform::FileError& e) {
    return Fail(error, platform::NativePath(e.path()) + ": " + e.cause());
  }
  if (!replacement.Commit()) return Fail(error, output + ": " + replacement.cause());
  return true;
}

}  // namespace

bool WriteInstaller(const std::string& output, const std::string& stub,
                    const tovik::bundle::ResourceBundle& bundle, std::string* error,
                    const WindowsParts& windows, const tovik::bundle::BundleFileData& fileData) {
  Stub open;
  std::string outputPath;
  if (!OpenStub(stub, &open, error)) return false;
  if (!platform::FaithfulProgramPath(output, &outputPath)) {
    return Fail(error, output + ": a name with a backslash");
  }
  return WriteFromStub(output, outputPath, open, bundle, error, windows, fileData);
}

}  // namespace tovik::maker
