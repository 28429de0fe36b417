// Replacing a file's whole content so that no reader, crash or full disk ever
// sees it half written: the one way the program writes a file anew.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/disk.h"
#include "platform/file.h"

namespace tovik::platform {

// One replacement of the file at a path (program form): Begin makes a new
// file in the same folder, ".<name>.~<pid>-<n>", a name no other writer
// shares; the caller writes it through file(); Commit pushes it to the disk
// and renames it over the old file. A replacement that is not committed
// removes its new file, so a failure on any way out leaves the old file as it
// was. A link at the path is followed: the link stays, the file it names
// changes; nothing at any other name is ever opened.
//
// The result keeps the old file's owner, group, mode and extended attributes
// (access control lists among them); a new file gets the default mode. With
// a mode given, the file gets exactly that mode instead. An old file that the
// caller may not write, or that has no write bit at all (read-only even to
// root, as Windows keeps a file with the read-only attribute from everyone),
// is not replaced. On Windows the rename is ReplaceFileA, which keeps the old
// file's attributes and security; a mode without the owner's write bit gives
// the read-only attribute, and one that lets no one else write (no group or
// other write bit) gives a new file the access list of the user alone (with
// the system and the administrators), as the journal has, in place of the
// folder's inherited one; the other bits have no meaning there.
//
// Failures are returned as false with cause() set to a short lower-case
// reason (the path is not in it); errors of writes through file() throw
// FileError naming the path given, as every open File does.
class FileReplacement {
  friend class Disk;

 public:
  explicit FileReplacement(std::string path, std::optional<unsigned> mode = std::nullopt);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  [[nodiscard]] bool Begin();
  // The new file, open for writing between Begin and Commit.
  File& file() { return file_; }
  [[nodiscard]] bool Commit();
  // The new file's path (program form) between Begin and Commit, for a
  // caller that reads back what it wrote there; empty otherwise. A
  // replacement that is never committed is also the way to have a scratch
  // file beside path that goes on every way out and that
  // RemoveStaleReplaceTemps clears after a writer that died.
  std::string newPath() const;

  const std::string& cause() const { return cause_; }
  // The problem behind the last failure, in the installer's terms.
  [[nodiscard]] FileProblem problem() const { return problem_; }

 private:
  bool Fail(const std::string& cause);

  std::string path_;
  std::optional<unsigned> mode_;
  std::string target_;   // links resolved; native on Linux, a program path on Windows
  std::string newPath_;  // the same form; empty when there is no new file
  File file_;
  std::string cause_;
  FileProblem problem_ = FileProblem::Other;
};

// True when a FileReplacement of the file at path (program form, a link
// followed) would be let to replace it now: nothing is there, or a regular
// file that the replacement does not refuse (see there) and that no other
// program holds so that its replacement or the reading of it fails (on
// Windows: open without the sharing that the rename over it needs, or with a
// locked range; on Linux a file's use never stops the rename, and locks are
// only advisory). False otherwise, with LastFileProblem() telling why
// (ReadOnly, InUse, AccessDenied). Nothing is changed: a caller asks before it
// does anything that the replacement's refusal would leave to undo.
[[nodiscard]] bool CheckReplaceable(const std::string& path);

// Makes the file at path (program form) hold exactly bytes through a
// FileReplacement on disk, with mode when given (see there). False, leaving
// the old file as it was, on any failure, with problem (when given) set to
// its cause. Throws nothing.
[[nodiscard]] bool ReplaceFileContents(Disk& disk, const std::string& path, std::string_view bytes,
                                       FileProblem* problem = nullptr,
                                       std::optional<unsigned> mode = std::nullopt);
// The same on the real disk.
[[nodiscard]] bool ReplaceFileContents(const std::string& path, std::string_view bytes);

// Removes the new files that replacements of the file at path (program form)
// left beside it when their writer died before renaming: those named as
// above whose process no longer runs. A file of a writer that still runs is
// never touched, so this is safe at any time. Returns how many were removed.
int RemoveStaleReplaceTemps(const std::string& path);

}  // namespace tovik::platform
