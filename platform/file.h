// The file layer under the archive, the list and the installation. Paths are
// the program's own: local code page, backslash separators, and an escape for
// what the code page lacks (see Utf8ToLocalEscaped); each platform maps them
// to its native form, UTF-8 with its own separators (on Windows the calls
// take them in UTF-16).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/crc32.h"

namespace tovik::platform {

// What went wrong with a file, in the terms the installer tells the user.
enum class FileProblem {
  Other,
  DiskFull,      // no space left, or over a quota
  TooLarge,      // over the file-size limit of the process or the file system
  AccessDenied,  // no permission
  ReadOnly,      // a read-only file or file system
  LinkInTheWay,  // a link stands where a file or folder of our own must be
  NotFound,      // a folder on the way does not exist
  IoError,       // the device failed
  InUse,         // another program holds the file open or locked
  Unreadable,    // the file is there, but its contents are not what they must be
  NotEmpty,      // a folder to be removed holds something
};

// An I/O error in the middle of an operation (a failed read, a full disk).
// what() names the file and the cause in one line.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& path, const std::string& cause,
            FileProblem problem = FileProblem::Other);
  const std::string& path() const { return path_; }
  const std::string& cause() const { return cause_; }
  [[nodiscard]] FileProblem problem() const { return problem_; }

 private:
  std::string path_;
  std::string cause_;
  FileProblem problem_;
};

// The problem behind the platform's last error code (errno, GetLastError).
[[nodiscard]] FileProblem LastFileProblem();
// Sets the platform's last error code to one that LastFileProblem() reads as
// problem, for a call that refuses by itself (see Disk).
void SetLastFileProblem(FileProblem problem);

// One open file. Opening reports failure as false; errors once a file is open
// throw FileError. The destructor closes without throwing.
// The kernel copies a file's data (CopyFrom) fastest from an offset on a
// page boundary of its file: from anywhere else a large copy took 1.7 times
// as long. So the writers of archives and installers start the data of every
// piece of at least kAlignedDataMinimum bytes at a multiple of
// kDataAlignment, padding before it; smaller pieces stay packed densely,
// where the padding would cost more than the copy gains.
inline constexpr uint64_t kDataAlignment = 4096;
inline constexpr uint64_t kAlignedDataMinimum = 64 * 1024;

// The padding that brings data at offset onto the next multiple of
// kDataAlignment.
inline constexpr uint64_t PaddingToAlign(uint64_t offset) {
  return (kDataAlignment - offset % kDataAlignment) % kDataAlignment;
}

class File {
  friend class FolderTree;
  friend class FileReplacement;

 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing regular file for reading; false for a folder or a device.
  [[nodiscard]] bool OpenRead(const std::string& path);
  // Creates a regular file for writing, truncating an existing one.
  [[nodiscard]] bool OpenCreate(const std::string& path);
  // Creates a new regular file for writing that no other user may read or
  // change, whatever the umask (on Windows, with a protected access list of
  // its own); false when anything exists at path.
  [[nodiscard]] bool OpenCreateNew(const std::string& path);
  // Opens a regular file for writing at its end, creating it when missing;
  // every write lands at the end, whatever else writes to the file. A link
  // at path is never followed, dangling or not (LinkInTheWay), and anything
  // but a regular file is refused without waiting (a FIFO without a reader).
  [[nodiscard]] bool OpenAppend(const std::string& path);
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  // The path it was opened with; the one its FileErrors name.
  const std::string& path() const { return path_; }

  void Seek(uint64_t offset);
  uint64_t Length();
  // Reads up to count bytes; returns how many were read (fewer only at the end).
  size_t Read(void* buffer, size_t count);
  // Writes all count bytes.
  void Write(const void* data, size_t count);
  // Pushes written data to the disk.
  void Flush();
  // Copies count bytes from offset in in to this file's position: inside the
  // kernel where it can (sharing the data on file systems that can), else in
  // bounded chunks. Returns how many were copied, fewer only at in's end.
  // With crc given, the bytes pass through memory, where their CRC-32 is
  // taken on the way, so that what was written needs no second read.
  uint64_t CopyFrom(File& in, uint64_t offset, uint64_t count, uint32_t* crc = nullptr);
  // For a file that is made durable later together with others (see
  // FolderTree::MakeDurable): on Linux nothing happens, the file system is
  // synced once then; on Windows the file joins the process's batch of
  // files to flush (see FlushBatch), written now where the system can write
  // a file without waiting for the device's cache.
  void StartFlush();
  // Closes; a failure to close a written file throws.
  void Close();

 private:
  [[nodiscard]] bool Open(const std::string& path, int how);

  std::string path_;
  intptr_t fd_ = -1;
  bool written_ = false;
};

// Bytes that lie in an open file: size bytes from offset.
struct FileRange {
  File* file = nullptr;
  uint64_t offset = 0;
  uint64_t size = 0;
  // The CRC-32s of file's bytes where another reader takes them; may be null.
  RangeCrcs* crcs = nullptr;
};

// True when a file or a folder (or anything else) exists at path.
[[nodiscard]] bool PathExists(const std::string& path);
// Creates one folder; no parents are created.
[[nodiscard]] bool CreateFolder(const std::string& path);
// Removes a folder that holds nothing.
[[nodiscard]] bool RemoveEmptyFolder(const std::string& path);
[[nodiscard]] bool RemoveFile(const std::string& path);
// Gives the file at from a second name, to; false when to exists or the file
// system has no such links.
[[nodiscard]] bool LinkFile(const std::string& from, const std::string& to);
// Gives the file at from the name to, replacing a file there.
[[nodiscard]] bool RenameFile(const std::string& from, const std::string& to);
// The temporary folder that MakeTempFileName uses, as a program path; empty
// when the system cannot tell it.
std::string TempFolderPath();
// The full path of a new, empty file in the temporary folder whose name begins
// with "~"; empty when none can be made (or, on Linux, the folder's path holds
// a backslash), with LastFileProblem() telling why. On Linux the name tells
// which process made it; on Windows the system names it (GetTempFileNameW:
// "~XXXX.tmp").
std::string MakeTempFileName();
// A new, empty file of MakeTempFileName, removed when this goes, on every way
// out (an exception included). path() is empty when none could be made, and
// problem() then tells why.
class TempFile {
 public:
  TempFile() : path_(MakeTempFileName()) {
    if (path_.empty()) problem_ = LastFileProblem();
  }
  // One that cannot be removed is left to RemoveStaleTempFiles of a later run.
  ~TempFile() {
    if (!path_.empty()) (void)RemoveFile(path_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  [[nodiscard]] FileProblem problem() const { return problem_; }

 private:
  std::string path_;
  FileProblem problem_ = FileProblem::Other;
};
// The longest path the platform's calls take, in bytes of a program path with
// its terminating zero: PATH_MAX on Linux, 32767 on Windows (with the "\\?\"
// form that the Windows layer gives to long paths).
size_t LongestPath();
// Removes the files that MakeTempFileName gave to processes of this user that
// have ended (a killed installer never deletes its own). On Windows, where
// the name does not tell the process, those that hold an installer's copy of
// its archive and that no process has open; the caller holds the
// installation lock, so no other installer is between two opens of its own.
void RemoveStaleTempFiles();
// True when path names an item from the root of a file system (on Linux it
// begins with a separator; on Windows "C:\..." or "\\server\..."), not from
// the current folder.
[[nodiscard]] bool IsAbsolutePath(const std::string& path);

// The name under which the file system stores the existing item at path, in
// the platform's own form (see NativePath): the last name of its full path,
// "." and ".." resolved and links followed, in the letter case in which it is
// stored (Windows keeps the case in which a path was typed). Empty for a
// root; false when nothing is there or it cannot be told.
[[nodiscard]] bool StoredName(const std::string& path, std::string* nativeName);

// What a folder that the user named (a host's folder) is, links followed.
// Each name on the way is taken as the paths below the folder take it:
// Windows trims a final space or dot from the last name of a path but keeps
// them in a name that the path goes on below, so "C:\TOVIK " is no folder
// when only "C:\TOVIK" exists. Unknown when it cannot be told (a folder on
// the way may not be searched), with LastFileProblem() telling why.
enum class FolderStatus { Folder, Missing, NotAFolder, Unknown };
[[nodiscard]] FolderStatus FolderStatusOf(const std::string& path);

// What lies at a path, looked at without following a link.
struct ItemInfo {
  enum class Kind { File, Folder, Link, Other };
  Kind kind = Kind::Other;
  uint64_t size = 0;
  // Seconds and nanoseconds since 1970-01-01 UTC. created is the birth time
  // where the file system keeps one, else the modification time.
  int64_t createdSeconds = 0;
  int32_t createdNanoseconds = 0;
  int64_t modifiedSeconds = 0;
  int32_t modifiedNanoseconds = 0;
};
// False when nothing can be found at path.
[[nodiscard]] bool GetItemInfo(const std::string& path, ItemInfo* info);
// The names of the items in a folder in the platform's own form (see
// NativePath), exactly as the file system keeps them, without "." and "..",
// in no particular order; false when the folder cannot be read.
[[nodiscard]] bool ListFolder(const std::string& path, std::vector<std::string>* nativeNames);

// The platform's own form of a program path: UTF-8 with the platform's
// separators (slashes on Linux, backslashes on Windows); empty for a path that
// holds a zero byte. The bytes are converted first, so the trailing byte of a
// double-byte character is never taken for a separator; escapes of
// ProgramPath are restored.
std::string NativePath(const std::string& path);
// The program's form of a native path: local code page, backslashes. What the
// code page cannot hold is kept in an escape (see Utf8ToLocalEscaped), so
// NativePath gives back every native path without a backslash.
std::string ProgramPath(const std::string& nativePath);
// A program path as the user knows it, for messages: local code page, with
// the platform's own separators (slashes on Linux, backslashes on Windows).
std::string DisplayPath(const std::string& path);
// ProgramPath, but false when the result would name another item: on Linux
// a backslash is a character of a name, which the program's form takes for a
// separator ("a\b" would become the file b in the folder a). Every native
// path that the user gives (a command line's file, the host's folder) comes
// in through here.
[[nodiscard]] bool FaithfulProgramPath(const std::string& nativePath, std::string* path);
// FaithfulProgramPath, but false also when the path needs an escape: the
// result names the same item with the code page's own characters only, as a
// name stored in an archive must.
[[nodiscard]] bool ExactProgramPath(const std::string& nativePath, std::string* path);

}  // namespace tovik::platform
