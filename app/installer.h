// The installation procedure: the carried archive into the host's add-on
// folder, and a gadget into the host's list of enabled gadgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/install_log.h"
#include "app/install_settings.h"
#include "app/user_interface.h"
#include "package/install_record.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "resources/resource_ids.h"

namespace tovik {

class InstallJournal;
class PackArchive;

inline constexpr uint16_t kArchiveResource = TOVIK_BIN_PACK_ARCHIVE;
// The journal of an installation in progress, in the host folder. One that a
// killed installer left behind is finished or undone by the next one.
inline constexpr char kJournalName[] = ".tovik-install.journal";
inline constexpr char kListFileName[] = "engadget.xml";

class Installer {
 public:
  // Every change below the host folder goes through disk; the question, the
  // list, each folder and file, each undo step and the outcome are recorded
  // in log when one is given.
  Installer(const InstallSettings& settings, const platform::ResourceSource& resources,
            UserInterface& ui, platform::Disk& disk, InstallLog* log = nullptr)
      : settings_(settings),
        resources_(resources),
        ui_(ui),
        disk_(disk),
        log_(log != nullptr ? *log : noLog_) {}

  // Extracts the archive resource below destinationRoot; for a gadget, asks
  // before overwriting its folder and enters it into the enabled list first.
  // True when the files were extracted. Any failure after the first change
  // undoes every change, the list included; failureDetail, when given, then
  // receives the file and the cause as the user is shown them (see
  // DescribeFileFailure). progress, when given, is told the archive's totals
  // and each item written, and may stop the installation, which then undoes
  // everything and fails without a failure detail. Throws nothing.
  [[nodiscard]] bool InstallFromResource(uint16_t resourceNumber,
                                         std::string* failureDetail = nullptr,
                                         InstallProgress* progress = nullptr);
  // The installation was stopped through its progress.
  [[nodiscard]] bool stopped() const { return stopped_; }

  // Removes the add-on that record (its installation's record, as found
  // under the lock) describes: its files that are unchanged since, the
  // folders this empties, its entry in the list and the record itself, all
  // or nothing. kept receives the files that stay because the user changed
  // them; failureDetail as for InstallFromResource. Throws nothing.
  [[nodiscard]] bool RemoveAddon(const InstallRecord& record, std::vector<std::string>* kept,
                                 std::string* failureDetail);

 private:
  // The fallback: the archive copied to temp and installed from there.
  [[nodiscard]] bool InstallFromTempFile(const std::string& temp, uint16_t resourceNumber,
                                         std::string* failureDetail);
  // The failure detail for the file at path and its problem, as
  // DescribeFileFailure gives it; the two are kept for the record.
  std::string Failed(const std::string& path, platform::FileProblem problem);
  void RecordOutcome(bool installed);
  // Reads archive's index, asks, and installs it; copy, when not empty, is
  // the archive's temporary copy, dropped before the files are made durable.
  [[nodiscard]] bool InstallArchive(PackArchive& archive, const std::string& copy,
                                    std::string* failureDetail);
  [[nodiscard]] bool RemoveWithJournal(const InstallRecord& record, std::vector<std::string>* kept,
                                       std::string* failureDetail);
  // Keeps every change of journal; false, with failureDetail set, when the
  // journal stays in the way of the next installation.
  [[nodiscard]] bool Keep(InstallJournal& journal, std::string* failureDetail);
  // Writes record at its place in the host folder, announced in journal and
  // made durable; false, with failureDetail set, when it cannot be.
  [[nodiscard]] bool LeaveRecord(InstallJournal& journal, const InstallRecord& record,
                                 std::string* failureDetail);

  const InstallSettings& settings_;
  const platform::ResourceSource& resources_;
  UserInterface& ui_;
  platform::Disk& disk_;
  InstallLog noLog_;
  InstallLog& log_;
  // What stopped the installation, for the record.
  bool declined_ = false;
  bool failed_ = false;
  bool damaged_ = false;  // the installer's own contents failed their check
  bool removing_ = false;  // the outcome is a removal's
  bool stopped_ = false;   // the user stopped it through progress_
  InstallProgress* progress_ = nullptr;
  std::string failedPath_;
  platform::FileProblem failedProblem_ = platform::FileProblem::Other;
};

// The lines shown under the failure message: the file as the user knows it
// and the cause, in the installer's own words.
std::string DescribeFileFailure(const std::string& path, platform::FileProblem problem);

// The kind of the add-on in the record's terms; false for a kind that is
// neither a gadget nor a screen saver, which gets no record.
[[nodiscard]] bool RecordKind(const std::string& kind, AddonKind* out);

// Finishes or undoes what a killed installer left in the host folder, removes
// its temporary files and records what it did (a "recovery" event in log).
// A journal that is not ours is set aside untouched, the user is told, and
// settings.setAsideJournal names it. False when a journal that stays stops
// the installation: one that could not be undone or set aside; the user has
// been told what to do.
[[nodiscard]] bool RecoverInterruptedInstallation(platform::Disk& disk, InstallSettings& settings,
                                                  UserInterface& ui, InstallLog& log);

}  // namespace tovik
