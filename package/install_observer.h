// What an installation tells as it goes, for a record of it: the folders and
// files it puts in place and each step of undoing a failed one. Each call
// comes after the step it names; an observer never changes the installation,
// but it may ask it to stop (GoOn).
#pragma once

#include <cstdint>
#include <string>

namespace tovik {

// What one step of undoing did to an item.
enum class UndoAction {
  Removed,   // an item that the installation added is gone
  Restored,  // an item that the installation replaced is back
  Kept,      // a folder that the installation added stays: it holds more than ours
};

class InstallObserver {
 public:
  virtual ~InstallObserver() = default;
  // A folder of the archive is in place at path (a program path): made now
  // (created) or there before.
  virtual void FolderWritten(const std::string& path, bool created) = 0;
  // A file of the archive is at path with size bytes whose CRC-32 is crc32;
  // replaced when it took the place of an older file.
  virtual void FileWritten(const std::string& path, uint64_t size, uint32_t crc32,
                           bool replaced) = 0;
  // One step of undoing: what was done to the item at path, and whether the
  // step succeeded (done).
  virtual void UndoStep(UndoAction action, const std::string& path, bool done) = 0;
  // Asked after each folder and file of the archive: false stops the
  // extraction there, which then fails as if the next item could not be
  // written, so that the journal undoes the rest.
  [[nodiscard]] virtual bool GoOn() { return true; }
};

}  // namespace tovik
