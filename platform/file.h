// The file layer under the archive, the list and the installation. Paths are
// the program's own: local code page, backslash separators; each platform maps
// them to its native form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tovik::platform {

// An I/O error in the middle of an operation (a failed read, a full disk).
// what() names the file and the cause in one line.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& path, const std::string& cause);
  const std::string& path() const { return path_; }
  const std::string& cause() const { return cause_; }

 private:
  std::string path_;
  std::string cause_;
};

// One open file. Opening reports failure as false; errors once a file is open
// throw FileError. The destructor closes without throwing.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file for reading.
  bool OpenRead(const std::string& path);
  // Creates a file for writing, truncating an existing one.
  bool OpenCreate(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }

  void Seek(uint64_t offset);
  uint64_t Length();
  // Reads up to count bytes; returns how many were read (fewer only at the end).
  size_t Read(void* buffer, size_t count);
  // Writes all count bytes.
  void Write(const void* data, size_t count);
  // Pushes written data to the disk.
  void Flush();
  // Closes; a failure to close a written file throws.
  void Close();

 private:
  std::string path_;
  intptr_t fd_ = -1;
};

// True when a file or a folder (or anything else) exists at path.
bool PathExists(const std::string& path);
// Creates one folder; no parents are created.
bool CreateFolder(const std::string& path);
bool RemoveFile(const std::string& path);
// The full path of a new, empty file in the temporary folder whose name begins
// with "~"; empty when none can be made.
std::string MakeTempFileName();

// The platform's own form of a program path (on Linux: UTF-8, slashes).
std::string NativePath(const std::string& path);
// The program's form of a native path: local code page, backslashes.
std::string ProgramPath(const std::string& nativePath);

}  // namespace tovik::platform
