// The removal of an installed add-on, through the journal an installation
// keeps: all of it, or nothing.
#include <string>
#include <vector>

#include "app/addon_files.h"
#include "app/installer.h"
#include "app/path_helpers.h"
#include "package/install_journal.h"
#include "package/upgrade_plan.h"
#include "platform/file.h"
#include "store/unregister_gadget.h"

namespace tovik {

bool Installer::RemoveAddon(const InstallRecord& record, std::vector<std::string>* kept,
                            std::string* failureDetail) {
  removing_ = true;
  std::string detail;
  bool removed = false;
  try {
    removed = RemoveWithJournal(record, kept, &detail);
  } catch (const platform::FileError& error) {
    // The journal has undone every change on the way out.
    detail = Failed(error.path(), error.problem());
  }
  RecordOutcome(removed);
  if (!removed && failureDetail != nullptr) *failureDetail = detail;
  return removed;
}

bool Installer::RemoveWithJournal(const InstallRecord& record, std::vector<std::string>* kept,
                                  std::string* failureDetail) {
  const std::string host = AddTrailingChar(settings_.hostFolder, '\\');
  const std::string root = RemoveTrailingChar(settings_.destinationRoot, '\\');
  const std::string addonFolder = root + "\\" + settings_.dirname;

  // What stands now at each recorded name is known before anything changes:
  // a file that cannot be read stops the removal with nothing done.
  std::vector<std::string> names;
  for (const RecordedFile& file : record.files) names.push_back(file.name);
  std::vector<FoundFile> found;
  PlanFailure failure;
  if (!LookAtFiles(disk_, addonFolder, names, &found, &failure)) {
    *failureDetail = Failed(failure.path, failure.problem);
    return false;
  }
  const FilePlan plan = PlanRemoval(record, found);

  InstallJournal journal(disk_);
  journal.SetObserver(&log_);
  const std::string journalPath = settings_.hostFolder + kJournalName;
  if (!journal.Begin(journalPath, settings_.destinationRoot)) {
    *failureDetail = Failed(journalPath, platform::LastFileProblem());
    return false;
  }

  // A step that fails undoes every one before it; the user is told its
  // item and cause.
  auto undo = [&](const std::string& path, platform::FileProblem problem) {
    *failureDetail = Failed(path, problem);
    (void)journal.RollBack();
    return false;
  };

  // The gadget leaves the list first, as it entered it first: a host that
  // starts after a failure finds it either listed and whole, or neither.
  if (IsGadgetKind(settings_.kind)) {
    const std::string listPath = host + kListFileName;
    platform::FileProblem listProblem = platform::FileProblem::Other;
    bool listed = false;
    if (platform::PathExists(listPath) && !disk_.CheckReplaceable(listPath)) {
      return undo(listPath, platform::LastFileProblem());
    }
    if (!journal.KeepList(listPath) ||
        !UnregisterGadget(disk_, listPath, settings_.listName, &listed, &listProblem)) {
      return undo(listPath, listProblem);
    }
    if (listed) log_.Record(ListEvent(listPath, settings_.listName).Flag("removed", true));
  }

  if (!CarryOutRemovals(disk_, journal, root, settings_.dirname, plan, log_, &failure)) {
    return undo(failure.path, failure.problem);
  }
  for (const FileDecision& decision : plan.files) {
    if (decision.action == FileAction::Keep) {
      kept->push_back(addonFolder + "\\" + decision.name);
    }
  }
  NoteEmptiedFolders(journal, settings_.dirname, plan);

  // The record goes last: until the journal says done, an undoing puts it
  // back with the rest.
  const std::string recordPath = host + RecordName(record.kind, record.dirname);
  if (!journal.KeepRecord(recordPath) || !disk_.RemoveFile(recordPath)) {
    return undo(recordPath, platform::LastFileProblem());
  }
  // The record's folder is made durable here, as the journal's commit makes
  // only the add-on folders durable.
  platform::FolderTree tree;
  if (!disk_.OpenTree(tree, host + std::string(kRecordFolder)) || !disk_.MakeDurable(tree)) {
    return undo(host + std::string(kRecordFolder), tree.problem());
  }
  return Keep(journal, failureDetail);
}

}  // namespace tovik
