// The record that a successful installation leaves of what it installed, one
// per add-on, in the host folder beside the journal: what the next
// installation of the add-on (an upgrade) and its removal go by. Its format
// is in docs/install-record.md. Texts are in the local code page; names are
// program paths relative to the add-on's folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {
namespace platform {
class Disk;
enum class FileProblem;
}  // namespace platform

enum class AddonKind { Gadget, ScreenSaver };

struct RecordedFile {
  std::string name;
  uint64_t size = 0;
  uint32_t crc32 = 0;  // of the bytes as written
};

struct InstallRecord {
  AddonKind kind = AddonKind::Gadget;
  std::string dirname;
  std::string guid;
  std::optional<std::string> version;  // the descriptor's text; none without one
  std::vector<std::string> settingsPatterns;
  std::vector<RecordedFile> files;
  // Folders below the add-on's folder that the installation created, and
  // whether it created the add-on's folder itself.
  std::vector<std::string> folders;
  bool madeAddonFolder = false;
};

// The folder of the records, relative to the host folder, and the name of
// an add-on's record there: ".tovik-installed\gadget-<dirname>.xml" or
// ".tovik-installed\ss-<dirname>.xml".
inline constexpr std::string_view kRecordFolder = ".tovik-installed";
std::string RecordName(AddonKind kind, std::string_view dirname);
// True when name (relative to the host folder) is one that RecordName gives
// for some kind and some add-on folder of one component that extraction
// could create: what a journal of any add-on of this host may name.
[[nodiscard]] bool IsRecordName(std::string_view name);

// No installation writes a larger record: each file or folder comes from
// one entry of an archive below 4 GiB, an entry takes 48 bytes and its name,
// and its element at most 64 bytes and its name escaped (six bytes a byte at
// worst), so less than six times the entry; the texts of the root, the
// version and the patterns come from the descriptor, which Parse takes in
// less than 4 GiB, escaped at most six times as long as well.
inline constexpr uint64_t kLargestRecord = 12 * (uint64_t{1} << 32) + (uint64_t{1} << 20);

// The record's bytes: the same record always gives the same bytes, its
// files and folders in the byte order of their names whatever order they
// came in.
std::string WriteInstallRecord(const InstallRecord& record);

// Reads a record's document into record; false, with why set to a short
// ASCII reason and record unspecified, for anything but a record that this
// installer could have written: not well formed, another format, unknown
// elements or attributes, a number out of range, a name that extraction
// could not have created below the add-on folder, or one named twice
// (letters folded).
[[nodiscard]] bool ReadInstallRecord(std::string_view document, InstallRecord* record,
                                     std::string* why);

// The outcome of looking for an add-on's record in the host folder.
enum class RecordLookup {
  Found,
  Missing,  // no record: the folder is one without a record
  Refused,  // a record is there but is not taken: why tells the reason
  Failed,   // the record could not be looked at or read: problem tells the cause
};

// Reads the record of the add-on (kind, dirname) below hostFolder (a
// program path ending in a separator) through disk, without following a
// link, and takes it only when it is a regular file of the user's own that
// no one else may change, with one name, no larger than kLargestRecord, read
// whole by ReadInstallRecord, and naming this very add-on (its kind, and
// dirname byte for byte).
[[nodiscard]] RecordLookup LoadInstallRecord(platform::Disk& disk, const std::string& hostFolder,
                                             AddonKind kind, std::string_view dirname,
                                             InstallRecord* record, std::string* why,
                                             platform::FileProblem* problem);

}  // namespace tovik
