#include "app/installer.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/addon_files.h"
#include "app/path_helpers.h"
#include "app/texts.h"
#include "package/install_journal.h"
#include "package/install_observer.h"
#include "package/install_record.h"
#include "package/pack_archive.h"
#include "package/pack_names.h"
#include "package/upgrade_plan.h"
#include "platform/file.h"
#include "platform/replace_file.h"
#include "store/register_gadget.h"

namespace tovik {

namespace {

const char* CauseText(platform::FileProblem problem) {
  switch (problem) {
    case platform::FileProblem::DiskFull:
      return texts::kCauseDiskFull;
    case platform::FileProblem::TooLarge:
      return texts::kCauseTooLarge;
    case platform::FileProblem::AccessDenied:
      return texts::kCauseAccessDenied;
    case platform::FileProblem::ReadOnly:
      return texts::kCauseReadOnly;
    case platform::FileProblem::LinkInTheWay:
      return texts::kCauseLinkInTheWay;
    case platform::FileProblem::NotFound:
      return texts::kCauseNotFound;
    case platform::FileProblem::IoError:
      return texts::kCauseIoError;
    case platform::FileProblem::InUse:
      return texts::kCauseInUse;
    case platform::FileProblem::Unreadable:
      return texts::kCauseUnreadable;
    case platform::FileProblem::NotEmpty:
    case platform::FileProblem::Other:
      break;
  }
  return texts::kCauseOther;
}

// Undoes a failed installation. The user is told of the failure that stopped
// it either way; an undoing that fails part way leaves the journal, and the
// next installer's recovery finishes it before anything else.
void RollBack(InstallJournal& journal) { (void)journal.RollBack(); }

}  // namespace

std::string DescribeFileFailure(const std::string& path, platform::FileProblem problem) {
  std::string detail = "\n";
  if (!path.empty()) detail += platform::DisplayPath(path) + "\n";
  return detail + CauseText(problem);
}

namespace {

// What was found in a journal that is not ours, in the user's words and the
// record's.
const char* FaultText(JournalFault fault) {
  switch (fault) {
    case JournalFault::Link:
      return texts::kJournalIsLink;
    case JournalFault::NotAFile:
      return texts::kJournalNotAFile;
    case JournalFault::OtherOwner:
      return texts::kJournalOtherOwner;
    case JournalFault::OthersMayWrite:
      return texts::kJournalOthersMayWrite;
    case JournalFault::SeveralNames:
      return texts::kJournalSeveralNames;
    case JournalFault::TooLarge:
      return texts::kJournalTooLarge;
    case JournalFault::Outside:
      return texts::kJournalOutside;
    case JournalFault::Unreadable:
    case JournalFault::None:
      break;
  }
  return texts::kJournalUnreadable;
}

const char* FaultWord(JournalFault fault) {
  switch (fault) {
    case JournalFault::Link:
      return "link";
    case JournalFault::NotAFile:
      return "not a regular file";
    case JournalFault::OtherOwner:
      return "other owner";
    case JournalFault::OthersMayWrite:
      return "writable by others";
    case JournalFault::SeveralNames:
      return "several names";
    case JournalFault::TooLarge:
      return "too large";
    case JournalFault::Outside:
      return "outside the host";
    case JournalFault::Unreadable:
    case JournalFault::None:
      break;
  }
  return "unreadable";
}

// The line under the overwrite question that names both versions, and
// whether the new one is older: empty when either is not known.
std::string VersionLine(const std::optional<AddonVersion>& installed,
                        const std::optional<AddonVersion>& carried, bool* older) {
  *older = false;
  if (!installed || !carried) return {};
  if (*carried == *installed) {
    return std::string(texts::kVersionRepairStart) + carried->Text() + texts::kVersionRepairEnd;
  }
  *older = *carried < *installed;
  return std::string(texts::kVersionInstalled) + installed->Text() +
         (*older ? texts::kVersionDowngradeTo : texts::kVersionUpgradeTo) + carried->Text() +
         (*older ? texts::kVersionDowngradeEnd : texts::kVersionUpgradeEnd);
}

// The names of the archive's files and folders below the add-on's folder,
// relative to it.
void CarriedItems(const PackArchive& archive, const std::string& dirname,
                  std::vector<std::string>* files, std::vector<std::string>* folders) {
  const std::string prefix = dirname + "\\";
  for (const auto& entry : archive.entries()) {
    const std::string& name = entry->name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    (entry->IsFolder() ? folders : files)->push_back(name.substr(prefix.size()));
  }
}

// What the new record keeps of the previous one: the settings files that
// stay as the user changed them, under what they were installed as, so
// that they still count as changed; the folders that the first installation
// made; and whether it made the add-on's folder.
void KeepFromPrevious(const InstallRecord& previous, const FilePlan& plan, InstallRecord* record) {
  std::unordered_map<std::string, const RecordedFile*> recorded;
  for (const RecordedFile& file : previous.files) recorded.emplace(NameKey(file.name), &file);
  std::unordered_set<std::string> listed;
  for (const RecordedFile& file : record->files) listed.insert(NameKey(file.name));
  for (const FileDecision& decision : plan.files) {
    if (decision.action != FileAction::KeepAndWriteBeside) continue;
    auto found = recorded.find(NameKey(decision.name));
    if (found != recorded.end() && listed.insert(found->first).second) {
      record->files.push_back(*found->second);
    }
  }
  std::unordered_set<std::string> folders;
  std::vector<std::string> merged;
  const std::vector<std::string>* lists[] = {&previous.folders, &record->folders};
  for (const auto* list : lists) {
    for (const std::string& folder : *list) {
      if (folders.insert(NameKey(folder)).second) merged.push_back(folder);
    }
  }
  record->folders = std::move(merged);
  record->madeAddonFolder = record->madeAddonFolder || previous.madeAddonFolder;
}

// Passes what the extraction tells on to the log, and keeps what the record
// of the installation lists: the files below the add-on's folder with their
// sizes and checksums, the folders made there, and whether the add-on's
// folder itself was made.
class RecordKeeper final : public InstallObserver {
 public:
  RecordKeeper(InstallObserver& next, const std::string& addonFolder, InstallRecord* record)
      : next_(next), folder_(addonFolder), prefix_(addonFolder + "\\"), record_(*record) {}

  void FolderWritten(const std::string& path, bool created) override {
    if (path == folder_) {
      record_.madeAddonFolder = created;
    } else if (created && Below(path)) {
      record_.folders.push_back(path.substr(prefix_.size()));
    }
    next_.FolderWritten(path, created);
  }
  void FileWritten(const std::string& path, uint64_t size, uint32_t crc32, bool replaced) override {
    if (Below(path)) record_.files.push_back({path.substr(prefix_.size()), size, crc32});
    next_.FileWritten(path, size, crc32, replaced);
  }
  void UndoStep(UndoAction action, const std::string& path, bool done) override {
    next_.UndoStep(action, path, done);
  }

 private:
  bool Below(const std::string& path) const {
    return path.size() > prefix_.size() && path.compare(0, prefix_.size(), prefix_) == 0;
  }

  InstallObserver& next_;
  const std::string folder_;
  const std::string prefix_;
  InstallRecord& record_;
};

// Tells progress of each folder and file that the extraction writes, and
// passes on what it is told; once progress has asked to stop, the
// extraction is told not to go on.
class ProgressTeller final : public InstallObserver {
 public:
  ProgressTeller(InstallObserver& next, InstallProgress& progress)
      : next_(next), progress_(progress) {}

  void FolderWritten(const std::string& path, bool created) override {
    next_.FolderWritten(path, created);
    Advanced();
  }
  void FileWritten(const std::string& path, uint64_t size, uint32_t crc32, bool replaced) override {
    next_.FileWritten(path, size, crc32, replaced);
    ++files_;
    bytes_ += size;
    Advanced();
  }
  void UndoStep(UndoAction action, const std::string& path, bool done) override {
    next_.UndoStep(action, path, done);
  }
  bool GoOn() override { return !stopped_; }
  bool stopped() const { return stopped_; }

 private:
  void Advanced() {
    if (!stopped_ && !progress_.Advanced(files_, bytes_)) stopped_ = true;
  }

  InstallObserver& next_;
  InstallProgress& progress_;
  uint64_t files_ = 0;
  uint64_t bytes_ = 0;
  bool stopped_ = false;
};

}  // namespace

// The kind of the add-on in the record's terms; false for a kind that is
// neither a gadget nor a screen saver, which gets no record.
bool RecordKind(const std::string& kind, AddonKind* out) {
  if (IsGadgetKind(kind)) {
    *out = AddonKind::Gadget;
  } else if (IsScreenSaverKind(kind)) {
    *out = AddonKind::ScreenSaver;
  } else {
    return false;
  }
  return true;
}

namespace {

// The name a refused journal gets: it says so, and when, in UTC; without
// the colons that no Windows name holds.
std::string SetAsideName() {
  std::string stamp = UtcTimestamp(std::chrono::system_clock::now());
  std::string name = std::string(kJournalName) + ".refused-";
  for (char c : stamp) {
    if (c != ':') name.push_back(c);
  }
  return name;
}

// What a journal in the host folder (ending in its backslash) may name:
// only this host's own add-on folders, since a journal may be left by the
// installer of either kind, or of another kind, whose root is the host
// folder itself (as the registry gives it, with or without its backslash);
// and of the records, their folder and any add-on's record there, since the
// journal may be another add-on's, killed after it wrote its record.
JournalScope HostJournalScope(const std::string& folder, const InstallSettings& settings) {
  JournalScope scope;
  scope.roots = {folder + "gadget\\", folder + "ss\\", folder, RemoveTrailingChar(folder, '\\')};
  scope.listPath = folder + kListFileName;
  AddonKind kind;
  if (RecordKind(settings.kind, &kind)) {
    scope.recordPath = folder + RecordName(kind, settings.dirname);
    scope.recordFolder = folder + std::string(kRecordFolder);
    scope.anyRecord = true;
  }
  return scope;
}

}  // namespace

bool RecoverInterruptedInstallation(platform::Disk& disk, InstallSettings& settings,
                                    UserInterface& ui, InstallLog& log) {
  platform::RemoveStaleTempFiles();
  const std::string folder = AddTrailingChar(settings.hostFolder, '\\');
  // A list writer killed before its rename leaves its new list beside the old.
  platform::RemoveStaleReplaceTemps(folder + kListFileName);
  const JournalScope scope = HostJournalScope(folder, settings);
  if (!scope.recordPath.empty()) platform::RemoveStaleReplaceTemps(scope.recordPath);
  const std::string journal = folder + kJournalName;
  JournalRecovery recovery = InstallJournal::Recover(disk, journal, scope, SetAsideName(), &log);

  using Result = JournalRecovery::Result;
  LogEvent event(RecordEvent::Recovery);
  event.Path("journal", journal);
  MessageBoxRequest report = WarningFor(settings.kind, "");
  switch (recovery.result) {
    case Result::None:
      return true;
    case Result::Finished:
      log.Record(event.Word("result", "finished"));
      return true;
    case Result::Undone:
      log.Record(event.Word("result", "undone"));
      return true;
    case Result::SetAside:
      settings.setAsideJournal = recovery.setAsideAs;
      log.Record(event.Word("result", "set aside")
                     .Word("found", FaultWord(recovery.fault))
                     .Path("setAsideAs", recovery.setAsideAs));
      report.text = std::string(texts::kJournalSetAside) + "\n" +
                    platform::DisplayPath(recovery.setAsideAs) + "\n" + FaultText(recovery.fault);
      (void)ui.ShowMessageBox(report);  // OK is its only answer
      return true;
    case Result::NotSetAside:
      event.Word("result", "not set aside");
      if (recovery.fault != JournalFault::None) event.Word("found", FaultWord(recovery.fault));
      log.Record(event.Word("cause", ProblemWord(recovery.problem)));
      report.text = texts::kJournalNotSetAside + DescribeFileFailure(journal, recovery.problem);
      if (recovery.fault != JournalFault::None) {
        report.text += std::string("\n") + FaultText(recovery.fault);
      }
      (void)ui.ShowMessageBox(report);
      return false;
    case Result::NotUndone:
      log.Record(event.Word("result", "not undone")
                     .Path("file", recovery.file)
                     .Word("cause", ProblemWord(recovery.problem)));
      report.text = texts::kJournalNotUndone + DescribeFileFailure(recovery.file, recovery.problem);
      (void)ui.ShowMessageBox(report);
      return false;
  }
  return true;
}

bool Installer::InstallFromResource(uint16_t resourceNumber, std::string* failureDetail,
                                    InstallProgress* progress) {
  progress_ = progress;
  std::string detail;
  bool installed = false;
  try {
    // The archive is read where it lies in the installer's own file, so that
    // no copy of it is written, left behind or allowed to fill the disk. The
    // file is read through the resources' own open file where they lend it,
    // else opened once, for the index and the extraction alike.
    platform::ResourcePlace place;
    platform::File own;
    if (resources_.LocateResource("BIN", resourceNumber, platform::kLanguageJapanese, &place) &&
        (place.file != nullptr || own.OpenRead(place.path))) {
      PackArchive archive;
      archive.SetRange(
          {place.file != nullptr ? place.file : &own, place.offset, place.size, place.crcs});
      installed = InstallArchive(archive, "", &detail);
    } else {
      // Where the installer's own file cannot be opened for reading (the
      // platform cannot tell where the archive lies, or the file is out of
      // reach, such as a program started from a file that is not readable),
      // the archive is copied to a temporary file and read from there. The
      // copy goes on every way out, an I/O error included.
      platform::TempFile temp;
      if (temp.path().empty()) {
        detail = Failed(platform::TempFolderPath(), temp.problem());
      } else {
        installed = InstallFromTempFile(temp.path(), resourceNumber, &detail);
      }
    }
  } catch (const platform::FileError& error) {
    // The journal has undone every change on the way out.
    detail = Failed(error.path(), error.problem());
  }
  RecordOutcome(installed);
  if (!installed && failureDetail != nullptr) *failureDetail = detail;
  return installed;
}

std::string Installer::Failed(const std::string& path, platform::FileProblem problem) {
  failed_ = true;
  failedPath_ = path;
  failedProblem_ = problem;
  return DescribeFileFailure(path, problem);
}

void Installer::RecordOutcome(bool installed) {
  Outcome outcome;
  if (installed) {
    outcome = removing_ ? Outcome::Removed() : Outcome::Installed();
  } else if (declined_) {
    outcome = Outcome::NotInstalled("declined overwrite");
  } else if (stopped_) {
    // Everything was undone, as the user asked.
    outcome = Outcome::NotInstalled("stopped");
  } else if (damaged_) {
    // The installer's own contents are not as they were stamped.
    outcome = Outcome::Failed("installer damaged", {}, texts::kInstallerDamaged);
  } else if (failed_) {
    outcome = Outcome::Failed(ProblemWord(failedProblem_), failedPath_, CauseText(failedProblem_));
  } else {
    // The archive could not be copied out or read: nothing changed.
    outcome = Outcome::Failed("archive unreadable");
  }
  log_.Record(OutcomeEvent(outcome, settings_.setAsideJournal));
}

bool Installer::InstallFromTempFile(const std::string& temp, uint16_t resourceNumber,
                                    std::string* failureDetail) {
  platform::File out;
  if (!out.OpenCreate(temp)) {
    *failureDetail = Failed(temp, platform::LastFileProblem());
    return false;
  }
  // The archive goes from the resources to the copy without passing through
  // memory where the platform can copy it in the kernel. The copy lives only
  // for this installation: it is read back at once and deleted, so it is
  // never made durable.
  if (!resources_.CopyResourceTo("BIN", resourceNumber, platform::kLanguageJapanese, out)) {
    return false;
  }
  out.Close();
  PackArchive archive;
  archive.SetPath(temp);
  archive.startOffset = 0;
  return InstallArchive(archive, temp, failureDetail);
}

bool Installer::InstallArchive(PackArchive& archive, const std::string& copy,
                               std::string* failureDetail) {
  // The index is read before any question is asked, so a damaged archive
  // fails before the user or the list is troubled.
  if (!archive.ReadIndex()) return false;

  const bool gadget = IsGadgetKind(settings_.kind);
  const std::string root = RemoveTrailingChar(settings_.destinationRoot, '\\');
  const std::string addonFolder =
      RemoveTrailingChar(settings_.destinationRoot + settings_.dirname, '\\');
  InstallRecord record;
  const bool recorded = RecordKind(settings_.kind, &record.kind);
  const bool folderExists = platform::PathExists(addonFolder);
  // Over a folder that an earlier installation recorded, the installation is
  // an upgrade: it knows the version there and the files it put there. A
  // folder without a record is overwritten as it always was.
  // A record that is there but cannot be read stops the installation: what
  // the previous version installed would be lost with it.
  InstallRecord previous;
  RecordLookup lookup = RecordLookup::Missing;
  if (recorded && folderExists) {
    const std::string host = AddTrailingChar(settings_.hostFolder, '\\');
    platform::FileProblem problem;
    lookup = LookForRecord(disk_, host, record.kind, settings_.dirname, log_, &previous, &problem);
    if (lookup == RecordLookup::Failed) {
      *failureDetail = Failed(host + RecordName(record.kind, settings_.dirname), problem);
      return false;
    }
  }
  const bool upgrade = lookup == RecordLookup::Found;
  if (gadget && folderExists) {
    MessageBoxRequest question;
    question.text = settings_.dirname + texts::kFolderExistsQuestion;
    question.caption = settings_.title + texts::kInstallationOf;
    question.buttons = MessageBoxButtons::YesNo;
    question.icon = MessageBoxIcon::Question;
    question.question = Question::Overwrite;
    bool older = false;
    std::string line =
        upgrade && previous.version
            ? VersionLine(ParseAddonVersion(*previous.version), settings_.version, &older)
            : std::string();
    if (!line.empty()) question.text.append("\n").append(line);
    if (older) question.question = Question::Downgrade;
    if (AskAndRecord(ui_, log_, question, older ? "downgrade" : "overwrite") !=
        MessageBoxResult::Yes) {
      declined_ = true;
      return false;
    }
  }

  // From here every change is announced in the journal first; leaving this
  // function in any way but Commit undoes them all.
  record.dirname = settings_.dirname;
  record.guid = settings_.guid;
  if (settings_.version) record.version = settings_.version->Text();
  record.settingsPatterns = settings_.userFiles;
  RecordKeeper keeper(log_, settings_.destinationRoot + settings_.dirname, &record);
  std::optional<ProgressTeller> teller;
  if (progress_ != nullptr) teller.emplace(keeper, *progress_);
  InstallJournal journal(disk_);
  journal.SetObserver(teller ? static_cast<InstallObserver*>(&*teller) : &keeper);
  const std::string journalPath = settings_.hostFolder + kJournalName;
  if (!journal.Begin(journalPath, settings_.destinationRoot)) {
    *failureDetail = Failed(journalPath, platform::LastFileProblem());
    return false;
  }

  if (gadget) {
    std::string root = RemoveTrailingChar(settings_.destinationRoot, '\\');
    if (!platform::PathExists(root)) {
      journal.NoteRootCreated();
      if (!disk_.CreateFolder(root)) {
        *failureDetail = Failed(root, platform::LastFileProblem());
        RollBack(journal);
        return false;
      }
      log_.FolderWritten(root, true);
    }

    // The list is written before the files, and a list that cannot be read
    // or written stops the installation here: the host would otherwise never
    // see the gadget, or lose the gadgets it had.
    const std::string listPath = settings_.hostFolder + kListFileName;
    // A list that its replacement would refuse (read-only, or held by another
    // program) fails before anything is kept of it, with its own cause.
    if (!disk_.CheckReplaceable(listPath)) {
      *failureDetail = Failed(listPath, platform::LastFileProblem());
      RollBack(journal);
      return false;
    }
    platform::FileProblem listProblem = platform::FileProblem::Other;
    if (!journal.KeepList(listPath) ||
        !RegisterGadget(disk_, listPath, settings_.listName, &listProblem)) {
      *failureDetail = Failed(listPath, listProblem);
      RollBack(journal);
      return false;
    }
    log_.Record(ListEvent(listPath, settings_.listName));
  }

  // An upgrade first takes away what the previous version installed and the
  // new one does not carry, where the user left it unchanged, and writes the
  // new default of a settings file that the user changed beside it.
  FilePlan plan;
  std::unordered_map<std::string, std::string> writtenAs;
  if (upgrade) {
    std::vector<std::string> files, folders, recordedNames;
    CarriedItems(archive, settings_.dirname, &files, &folders);
    for (const RecordedFile& file : previous.files) recordedNames.push_back(file.name);
    // Of the new files that the record lacks, only a settings file is looked
    // at: one that the user made stays as theirs.
    std::vector<std::string> settingsNames;
    std::vector<size_t> settingsAt;
    for (size_t i = 0; i < files.size(); ++i) {
      if (IsSettingsFile(files[i], settings_.userFiles)) {
        settingsNames.push_back(files[i]);
        settingsAt.push_back(i);
      }
    }
    std::vector<FoundFile> newFound(files.size()), settingsFound, found;
    PlanFailure looked;
    if (!LookAtFiles(disk_, addonFolder, settingsNames, &settingsFound, &looked) ||
        !LookAtFiles(disk_, addonFolder, recordedNames, &found, &looked)) {
      *failureDetail = Failed(looked.path, looked.problem);
      RollBack(journal);
      return false;
    }
    for (size_t k = 0; k < settingsAt.size(); ++k) newFound[settingsAt[k]] = settingsFound[k];
    plan = PlanUpgrade(previous, found, files, folders, newFound, settings_.userFiles);
    for (const FileDecision& decision : plan.files) {
      if (decision.action == FileAction::KeepAndWriteBeside) {
        writtenAs.emplace(settings_.dirname + "\\" + decision.name,
                          settings_.dirname + "\\" + decision.beside);
      }
    }
    PlanFailure removal;
    if (!CarryOutRemovals(disk_, journal, root, settings_.dirname, plan, log_, &removal)) {
      *failureDetail = Failed(removal.path, removal.problem);
      RollBack(journal);
      return false;
    }
  }

  if (progress_ != nullptr) {
    uint64_t files = 0, bytes = 0;
    for (const auto& entry : archive.entries()) {
      if (entry->IsFolder()) continue;
      ++files;
      bytes += entry->dataSize;
    }
    progress_->Started(files, bytes);
  }
  ExtractFailure failure;
  if (!archive.ExtractAll(disk_, settings_.destinationRoot, &journal, &failure,
                          upgrade ? &writtenAs : nullptr)) {
    // A stop that the user asked for undoes everything as a failure does,
    // but is no failure: nothing is reported but the stop.
    if (teller && teller->stopped()) {
      stopped_ = true;
    } else {
      *failureDetail = Failed(failure.path, failure.problem);
    }
    RollBack(journal);
    return false;
  }
  if (upgrade) {
    NoteEmptiedFolders(journal, settings_.dirname, plan);
    KeepFromPrevious(previous, plan, &record);
  }
  // Nothing is made lasting before the installer's own contents are known to
  // be as they were stamped: their check runs beside the extraction, and a
  // damaged archive or descriptor undoes everything.
  if (!resources_.ContentsIntact()) {
    // The user is told what the box at start-up tells: the installer itself
    // is damaged and must be downloaded again, not that the disk failed.
    (void)Failed("", platform::FileProblem::IoError);
    *failureDetail = std::string("\n") + texts::kInstallerDamaged;
    damaged_ = true;
    RollBack(journal);
    return false;
  }
  // The archive's copy is dropped before the files are made durable, so that
  // the one sync of the commit does not write out a file about to go. One
  // that stays goes with the temporary file's own removal on the way out.
  if (!copy.empty()) (void)disk_.RemoveFile(copy);
  if (recorded && !LeaveRecord(journal, record, failureDetail)) {
    RollBack(journal);
    return false;
  }
  return Keep(journal, failureDetail);
}

bool Installer::Keep(InstallJournal& journal, std::string* failureDetail) {
  // The add-on is kept once the journal says done. A backup or the journal
  // that could not be removed then is tried again at once, as the next start
  // would; an installation whose journal stays is not reported as done, as
  // the journal would stand in the way of the next.
  if (journal.Commit()) return true;
  const std::string journalPath = settings_.hostFolder + kJournalName;
  JournalRecovery again = InstallJournal::Recover(
      disk_, journalPath, HostJournalScope(AddTrailingChar(settings_.hostFolder, '\\'), settings_),
      SetAsideName(), &log_);
  if (again.result != JournalRecovery::Result::Finished &&
      again.result != JournalRecovery::Result::None) {
    *failureDetail = Failed(again.file.empty() ? journalPath : again.file, again.problem);
    return false;
  }
  return true;
}

bool Installer::LeaveRecord(InstallJournal& journal, const InstallRecord& record,
                            std::string* failureDetail) {
  const std::string host = AddTrailingChar(settings_.hostFolder, '\\');
  const std::string folder = host + std::string(kRecordFolder);
  const std::string path = host + RecordName(record.kind, record.dirname);
  platform::ItemInfo info;
  if (!disk_.GetItemInfo(folder, &info)) {
    if (platform::LastFileProblem() != platform::FileProblem::NotFound) {
      *failureDetail = Failed(folder, platform::LastFileProblem());
      return false;
    }
    journal.NoteRecordFolderAdded(folder);
    if (!disk_.CreateFolder(folder)) {
      *failureDetail = Failed(folder, platform::LastFileProblem());
      return false;
    }
  } else if (info.kind != platform::ItemInfo::Kind::Folder) {
    // The record is never written through a link, which could take it out
    // of the host folder.
    *failureDetail = Failed(folder, info.kind == platform::ItemInfo::Kind::Link
                                        ? platform::FileProblem::LinkInTheWay
                                        : platform::FileProblem::Other);
    return false;
  }
  if (!journal.KeepRecord(path)) {
    *failureDetail = Failed(path, platform::LastFileProblem());
    return false;
  }
  // The record holds nothing secret, but no one else may change it, or the
  // next installation would not take it: its mode is set whatever the umask.
  platform::FileProblem problem = platform::FileProblem::Other;
  if (!platform::ReplaceFileContents(disk_, path, WriteInstallRecord(record), &problem, 0644)) {
    *failureDetail = Failed(path, problem);
    return false;
  }
  // The replacement made the record and its name durable; the file system
  // is synced as well for the records' folder, which may be new, since the
  // journal's commit makes only the add-on folders durable.
  platform::FolderTree tree;
  if (!disk_.OpenTree(tree, folder) || !disk_.MakeDurable(tree)) {
    *failureDetail = Failed(folder, tree.problem());
    return false;
  }
  log_.Record(InstallRecordEvent(path, record.files.size()));
  return true;
}

}  // namespace tovik
