// The program that signs a Windows installer with Authenticode, and the
// arguments it gets. Two forms of command line are known: osslsigncode's,
// which takes every signing option of tovik-mkinstaller, and signtool's,
// which takes a PKCS#12 certificate only and a password only on its command
// line. Texts are native (UTF-8).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovik::maker {

// Signing a Windows installer with Authenticode (SHA-256). The signer reads
// the certificate, the key and the password itself: no secret passes through
// this program or onto a command line.
struct SigningSpec {
  std::string certificate;                  // PKCS#12, or a PEM chain with key
  std::optional<std::string> key;           // a PEM private key
  std::optional<std::string> passwordFile;  // the password of either
  std::optional<std::string> timestampUrl;  // an RFC 3161 time-stamp server
  std::optional<std::string> tool;          // --sign-tool: the signer to run
};

enum class SignerForm { Osslsigncode, Signtool };

struct Signer {
  std::string program;  // a path, or a bare name that the system looks up
  SignerForm form = SignerForm::Osslsigncode;
};

// Where a signer is looked for. Only a Windows system is searched: on Linux
// the signer is osslsigncode, which the system finds in PATH itself. The
// paths are native, with backslashes; the functions let a test give a file
// system of its own.
struct SignerSearch {
  bool windows = false;
  std::vector<std::string> pathFolders;        // PATH's folders, in order
  std::optional<std::string> programFilesX86;  // %ProgramFiles(x86)%
  std::function<bool(const std::string& path)> isFile;
  std::function<std::vector<std::string>(const std::string& folder)> folderNames;
};

// This process's search: its system, its environment, its file system.
SignerSearch SystemSignerSearch();

// The form that a program named by --sign-tool is given, by its file name:
// one that begins with "signtool" (in any case, "signtool.exe" or
// "signtool-wrapper.cmd") gets signtool's, anything else osslsigncode's.
SignerForm FormByName(const std::string& program);

// The signer: the program that tool names when it is given; else, on
// Windows, osslsigncode.exe in PATH's folders, which takes every option, else
// signtool.exe in PATH's folders, else signtool.exe of the newest Windows SDK
// (bin\<version>\x64, then bin\x64, then App Certification Kit); on Linux
// osslsigncode. False, with a one-line error, when Windows has neither.
bool ChooseSigner(const std::optional<std::string>& tool, const SignerSearch& search,
                  Signer* signer, std::string* error);

// False, with a one-line error that says why and what to do instead, when
// the signer's form cannot take what signing asks for: signtool takes a
// password only on its command line, and a key only inside a PKCS#12 file.
bool SignerTakes(const Signer& signer, const SigningSpec& signing, std::string* error);

// The arguments (without the program's name) that sign the program at in
// into out, with title as the signature's description and address as its
// address. signtool signs in place: it gets in only, which it signs where it
// lies, and out is not used.
std::vector<std::string> SignerArguments(const Signer& signer, const SigningSpec& signing,
                                         const std::string& title, const std::string& address,
                                         const std::string& in, const std::string& out);

}  // namespace tovik::maker
