// Making an installer for any add-on without a compiler: the bare installer
// program with a new resource bundle (docs/resource-bundle.md) in place of
// the one it may carry, or, for the Windows program, the same resources as
// its PE resources. tovik-mkinstaller parses its command line into an
// InstallerRequest and calls MakeInstaller. Texts are UTF-8; paths are native.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bundle/bundle_writer.h"
#include "bundle/resource_bundle.h"
#include "maker/pe_bundle.h"
#include "maker/signer.h"
#include "package/pack_archive.h"
#include "resources/installer_layout.h"

namespace tovik::maker {

inline constexpr char kDefaultDownloadPage[] = TOVIK_DOWNLOAD_PAGE;

// Everything an installer is made from.
// The file name of the bare Windows installer, as the Windows tree builds
// it and the authors' download carries it beside the tools.
inline constexpr char kWindowsStubName[] = "tovik-setup.exe";

struct InstallerRequest {
  std::string source;  // the add-on's folder (packed here) or a ready pack archive
  std::string output;  // the installer to write
  std::string stub;    // the bare installer program
  // The descriptor, as a file or as fields (title needed then).
  std::optional<std::string> descriptor;
  std::optional<std::string> title;
  std::optional<std::string> dirname;  // the archive's top folder by default
  std::optional<std::string> guid;     // a new one by default
  std::optional<std::string> gadgetname;
  std::string kind = "gadget";  // or "ss", in any ASCII case
  std::optional<std::string> listName;
  std::optional<std::string> prompt;
  std::optional<std::string> footer;
  std::string downloadPage = kDefaultDownloadPage;
  std::optional<std::string> pictures;  // a folder of bitmapN.bmp and iconN.ico
  // The add-on's version (package/addon_version.h): written into the
  // descriptor, and what a Windows installer's version resource says; the
  // resource takes a descriptor file's own version without it, else 1.0.0.0.
  std::optional<std::string> addonVersion;
  // The patterns of the add-on's settings files (package/user_file_patterns.h).
  std::vector<std::string> userFiles;
  std::optional<std::string> author;
  std::optional<SigningSpec> signing;  // Windows installers only
};

// Makes request.output. Every input is looked at before anything is made, and
// the installer is written through a platform::FileReplacement, so that any
// failure leaves no installer and an older one as it was. False, with a
// one-line error in UTF-8, for a text the local code page cannot hold, a
// folder name that is not the archive's top folder, an unknown kind, an
// archive that CheckPackArchive refuses, a path that is not a regular file
// where a file is wanted (or a folder where a folder is), and any failure to
// read or write (a FileError included: this throws nothing). A field is named
// in the error by its option of tovik-mkinstaller ("--title").
bool MakeInstaller(const InstallerRequest& request, std::string* error);

// The four numbers of a version "X[.Y[.Z[.W]]]", each decimal and up to
// 65535, those not given 0; false for any other text (ParseAddonVersion).
bool ParseVersion(const std::string& text, std::array<uint16_t, 4>* version);

// True when the file at nativePath begins as a Windows program does ("MZ");
// false for any other file and one that cannot be read.
bool IsWindowsProgram(const std::string& nativePath);

// What a Windows installer carries besides the bundle: its version resource
// (none when not given), and its signature.
struct WindowsParts {
  std::optional<PeVersionInfo> version;
  std::optional<SigningSpec> signing;
  Signer signer;             // the program that signs (see maker/signer.h)
  std::string title;         // the signature's description (UTF-8)
  std::string downloadPage;  // the signature's address (UTF-8)
};

// The registry form of a GUID ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"),
// upper-cased; false when guid is not one.
bool NormalGuid(const std::string& guid, std::string* normal);

// The descriptor document made from its fields (UTF-8), in the layout of the
// carried sample: declaration and root on one line, one element a line, no
// line break at the end; the texts escaped. The version and the userfile
// elements follow dirname, and only when they are given, so that a
// descriptor without them is the same bytes as before they existed.
std::string DescriptorText(const std::string& guid, const std::string& gadgetname,
                           const std::string& title, const std::string& dirname,
                           const std::optional<std::string>& version = std::nullopt,
                           const std::vector<std::string>& userFiles = {});

// The version and userfile elements, each on a line of its own, for a
// descriptor's root; empty when neither is given.
std::string AddedDescriptorElements(const std::optional<std::string>& version,
                                    const std::vector<std::string>& userFiles);

// The name of the one folder that holds everything in the archive; false,
// with a reason to put after the archive's name, when there is no such folder.
bool TopFolder(const PackArchive& archive, std::string* top, std::string* why);

// Adds bitmapN.bmp and iconN.ico of folder, their names in any letter case,
// as bitmap and icon N (N up to 65535), in the order of their names;
// anything else there is left alone. False, with a one-line error, when
// folder is not a readable folder, two names differ only in letter case, or
// a picture is not a file of its kind.
bool AddPictures(const std::string& folder, bundle::ResourceBundle* bundle, std::string* error);

// Writes output from the program at stub and bundle. A Windows program (one
// that starts with "MZ") gets the bundle as its PE resources
// (maker/pe_bundle.h); any other program is written without a bundle it
// may carry, followed by the bundle. The installer gets the stub's permission
// bits, readable and runnable by its owner at least. A Windows installer also
// gets windows' version resource, the header flags that make Windows run it
// from memory when it lies on a network share or a removable drive, and, last
// of all, its signature: windows.signer signs a temporary copy, and only the
// signed program replaces output, so that a failure leaves no installer and
// an older one as it was. Signing any other program is an error.
//
// The entries named in fileData (pointers into bundle.entries()) take their
// data from a range of an open file instead of from memory: the add-on's
// archive is copied into the installer through a bounded buffer, so that the
// memory this takes does not grow with the add-on.
bool WriteInstaller(const std::string& output, const std::string& stub,
                    const bundle::ResourceBundle& bundle, std::string* error,
                    const WindowsParts& windows = {}, const bundle::BundleFileData& fileData = {});

}  // namespace tovik::maker
