/*
 * Finds the program that signs a Windows installer and builds its command line; nothing here runs
 * it. SystemSignerSearch gathers the folders and file-system functions, and ChooseSigner uses them
 * to settle on a program and its form. That form then drives the rest: SignerTakes refuses signing
 * options that the form cannot carry, and SignerArguments spells the others out. SignerTakes has
 * to come before SignerArguments, which drops a key or password file for signtool without a word.
 */
#include "maker/signer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ascii.h"
#include "platform/environment.h"
#include "platform/fs_path.h"
#include "platform/local_text.h"
#include "platform/run_program.h"

namespace tovik::maker {
namespace {

namespace fs = std::filesystem;

constexpr char kOsslsigncode[] = "osslsigncode";

// An empty folder gives the bare name, and a separator already at the end is not doubled: "C:\"
// and "bin" give "C:\bin".
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
}

// The numbers of an SDK's version folder ("10.0.22621.0"); empty for any
// other name.
std::vector<unsigned long> VersionNumbers(const std::string& name) {
  std::vector<unsigned long> numbers;
  size_t start = 0;
  // The bound includes size() so that a dot at the end gets one more pass, where the empty part is
  // refused: "10." fails like "10..1" and the empty name.
  while (start <= name.size()) {
    size_t end = std::min(name.find('.', start), name.size());
    // Nine digits are at most 999999999, which fits the 32-bit unsigned long of Windows, so
    // std::stoul below cannot throw for range.
    if (end == start || end - start > 9 ||
        !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start),
                     name.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      return {};
    }
    numbers.push_back(std::stoul(name.substr(start, end - start)));
    start = end + 1;
  }
  return numbers;
}

// Where the Windows SDK keeps signtool.exe, the newest version first.
std::vector<std::string> SdkSigntools(const SignerSearch& search) {
  std::vector<std::string> found;
  if (!search.programFilesX86) return found;
  const std::string kits = Join(*search.programFilesX86, "Windows Kits\\10");
  const std::string bin = Join(kits, "bin");
  std::vector<std::pair<std::vector<unsigned long>, std::string>> versions;
  // Without a way to list folders, only the two paths without a version are offered.
  if (search.folderNames) {
    for (const std::string& name : search.folderNames(bin)) {
      std::vector<unsigned long> numbers = VersionNumbers(name);
      if (!numbers.empty()) versions.emplace_back(std::move(numbers), name);
    }
  }
  // Compares numbers, not text: 10.0.22621.0 comes before 10.0.9600.0, which a text order would
  // turn round. Names with equal numbers, such as "10.0.1" and "10.0.01", fall back to the order
  // of their texts, so the result does not depend on how the folder was listed.
  std::sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  for (const auto& version : versions) {
    found.push_back(Join(Join(Join(bin, version.second), "x64"), "signtool.exe"));
  }
  found.push_back(Join(Join(bin, "x64"), "signtool.exe"));
  found.push_back(Join(Join(kits, "App Certification Kit"), "signtool.exe"));
  return found;
}

// The first folder that holds name wins, as the order of pathFolders has it. isFile is called
// without a check, so a search with folders must set it.
std::optional<std::string> InPath(const SignerSearch& search, const char* name) {
  for (const std::string& folder : search.pathFolders) {
    // Join would turn an empty folder into the bare name, which would be looked up in the current
    // directory.
    if (folder.empty()) continue;
    std::string path = Join(folder, name);
    if (search.isFile(path)) return path;
  }
  return std::nullopt;
}

// PATH's folders; Windows allows a folder in quotes.
std::vector<std::string> SplitPath(const std::string& path) {
  // Quotes are removed and empty entries dropped: "C:\Tools";;D:\bin gives C:\Tools and D:\bin.
  std::vector<std::string> folders;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = std::min(path.find(';', start), path.size());
    std::string folder = path.substr(start, end - start);
    folder.erase(std::remove(folder.begin(), folder.end(), '"'), folder.end());
    if (!folder.empty()) folders.push_back(folder);
    start = end + 1;
  }
  return folders;
}

}  // namespace

SignerSearch SystemSignerSearch() {
  SignerSearch search;
  search.windows = platform::kWindowsPrograms;
  // Elsewhere both functions stay unset, which is enough because ChooseSigner returns before it
  // would call them.
  if (!search.windows) return search;
  // The Windows layer hands the environment over as local texts.
  if (std::optional<std::string> path = platform::GetEnvironmentValue("PATH")) {
    search.pathFolders = SplitPath(platform::LocalEscapedToUtf8(*path));
  }
  if (std::optional<std::string> folder = platform::GetEnvironmentValue("ProgramFiles(x86)")) {
    search.programFilesX86 = platform::LocalEscapedToUtf8(*folder);
  }
  search.isFile = [](const std::string& path) {
    std::error_code ec;
    // With ec, a path that cannot be looked at counts as no file instead of throwing.
    return fs::is_regular_file(platform::FsPath(path), ec);
  };
  search.folderNames = [](const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that is missing or cannot be opened sets ec and gives an empty list, so a computer
    // without the SDK is no error.
    for (fs::directory_iterator it(platform::FsPath(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->is_directory(ec)) names.push_back(platform::NativeOf(it->path().filename()));
    }
    return names;
  };
  return search;
}

// Only the part after the last separator of either kind counts: C:\signtool\osslsigncode.exe gets
// osslsigncode's form.
SignerForm FormByName(const std::string& program) {
  const size_t slash = program.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  return platform::StartsWithIgnoringAsciiCase(name, "signtool") ? SignerForm::Signtool
                                                                 : SignerForm::Osslsigncode;
}

bool ChooseSigner(const std::optional<std::string>& tool, const SignerSearch& search,
                  Signer* signer, std::string* error) {
  // A named tool is taken as it stands, on every system, without looking whether it exists.
  if (tool) {
    if (tool->empty()) {
      *error = "--sign-tool: no program named";
      return false;
    }
    *signer = {*tool, FormByName(*tool)};
    return true;
  }
  if (!search.windows) {
    *signer = {kOsslsigncode, SignerForm::Osslsigncode};
    return true;
  }
  if (std::optional<std::string> path = InPath(search, "osslsigncode.exe")) {
    *signer = {*path, SignerForm::Osslsigncode};
    return true;
  }
  std::optional<std::string> path = InPath(search, "signtool.exe");
  if (!path) {
    // The candidates come in order of preference, so the first that exists is taken.
    for (const std::string& candidate : SdkSigntools(search)) {
      if (search.isFile(candidate)) {
        path = candidate;
        break;
      }
    }
  }
  if (!path) {
    *error =
        "--sign: no signer found: neither osslsigncode.exe nor signtool.exe is in PATH, and no "
        "Windows SDK holds signtool.exe; give --sign-tool PROGRAM";
    return false;
  }
  *signer = {*path, SignerForm::Signtool};
  return true;
}

// Checks only which options are set; no file that they name is opened.
bool SignerTakes(const Signer& signer, const SigningSpec& signing, std::string* error) {
  if (signer.form != SignerForm::Signtool) return true;
  if (signing.passwordFile) {
    *error = "--sign-password-file: " + signer.program +
             " takes a password only on its command line, where other users can read it; "
             "sign with osslsigncode (--sign-tool osslsigncode.exe) or with a certificate "
             "without a password";
    return false;
  }
  if (signing.key) {
    *error = "--sign-key: " + signer.program +
             " takes no PEM key; sign with osslsigncode (--sign-tool osslsigncode.exe) or give "
             "the certificate and its key as one PKCS#12 file without a password";
    return false;
  }
  return true;
}

std::vector<std::string> SignerArguments(const Signer& signer, const SigningSpec& signing,
                                         const std::string& title, const std::string& address,
                                         const std::string& in, const std::string& out) {
  std::vector<std::string> arguments{"sign"};
  if (signer.form == SignerForm::Signtool) {
    arguments.insert(arguments.end(), {"/fd", "sha256", "/f", signing.certificate});
    if (signing.timestampUrl) {
      // /tr and osslsigncode's -ts both ask for an RFC 3161 time stamp; /td sets the digest of
      // that stamp, apart from /fd for the file.
      arguments.insert(arguments.end(), {"/tr", *signing.timestampUrl, "/td", "sha256"});
    }
    arguments.insert(arguments.end(), {"/d", title, "/du", address, in});
    return arguments;
  }
  // With a separate key, the certificate file is passed as certificates alone; without one it must
  // be a PKCS#12 file that holds both.
  if (signing.key) {
    arguments.insert(arguments.end(), {"-certs", signing.certificate, "-key", *signing.key});
  } else {
    arguments.insert(arguments.end(), {"-pkcs12", signing.certificate});
  }
  // Passes the file's path, so the password itself does not show among the arguments.
  if (signing.passwordFile) arguments.insert(arguments.end(), {"-readpass", *signing.passwordFile});
  arguments.insert(arguments.end(), {"-h", "sha256", "-n", title, "-i", address});
  if (signing.timestampUrl) arguments.insert(arguments.end(), {"-ts", *signing.timestampUrl});
  arguments.insert(arguments.end(), {"-in", in, "-out", out});
  return arguments;
}

}  // namespace tovik::maker
