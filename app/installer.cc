#include "app/installer.h"

#include <string>

#include "app/path_helpers.h"
#include "app/texts.h"
#include "package/pack_archive.h"
#include "platform/file.h"
#include "store/register_gadget.h"

namespace tovik {

namespace {

constexpr char kListFileName[] = "engadget.xml";

// Deletes the temporary file on every way out, an I/O error included.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!path_.empty()) platform::RemoveFile(path_);
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;

 private:
  std::string path_;
};

}  // namespace

bool Installer::InstallFromResource(uint16_t resourceNumber) {
  std::string temp = platform::MakeTempFileName();
  TempFileGuard guard(temp);
  return InstallFromTempFile(temp, resourceNumber);
}

bool Installer::InstallFromTempFile(const std::string& temp, uint16_t resourceNumber) {
  std::string archiveBytes;
  if (!resources_.FindResource("BIN", resourceNumber, platform::kLanguageJapanese, &archiveBytes)) {
    return false;
  }

  platform::File out;
  if (temp.empty() || !out.OpenCreate(temp)) return false;
  out.Write(archiveBytes.data(), archiveBytes.size());
  out.Flush();
  out.Close();

  // The index is read before any question is asked, so a damaged archive
  // fails before the user or the list is troubled.
  PackArchive archive;
  archive.SetPath(temp);
  archive.startOffset = 0;
  if (!archive.ReadIndex()) return false;

  if (IsGadgetKind(settings_.kind)) {
    std::string target = RemoveTrailingChar(settings_.destinationRoot + settings_.dirname, '\\');
    if (platform::PathExists(target)) {
      MessageBoxRequest question;
      question.text = settings_.dirname + texts::kFolderExistsQuestion;
      question.caption = settings_.title + texts::kInstallationOf;
      question.buttons = MessageBoxButtons::YesNo;
      question.icon = MessageBoxIcon::Question;
      if (ui_.ShowMessageBox(question) != MessageBoxResult::Yes) return false;
    }

    std::string root = RemoveTrailingChar(settings_.destinationRoot, '\\');
    if (!platform::PathExists(root)) platform::CreateFolder(root);

    // The list is written before the files, and a list that cannot be read
    // or written stops the installation here: the host would otherwise never
    // see the gadget, or lose the gadgets it had.
    if (!RegisterGadget(settings_.hostFolder + kListFileName, settings_.listName)) return false;
  }

  return archive.ExtractAll(settings_.destinationRoot);
}

}  // namespace tovik
