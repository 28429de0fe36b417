#include "platform/folder_lock.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tovik::platform {
namespace {

class Win32FolderLock : public FolderLock {
 public:
  explicit Win32FolderLock(HANDLE file) : file_(file) {}
  ~Win32FolderLock() override { CloseHandle(file_); }  // which frees the lock

 private:
  HANDLE file_;
};

}  // namespace

std::unique_ptr<FolderLock> LockFolder(const std::string& folder, const std::string& name,
                                       FolderLockResult* result) {
  *result = FolderLockResult::Unavailable;
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return nullptr;
  std::wstring path = win32::WidePath(folder + name);
  if (path.empty()) return nullptr;
  // Reading is all the lock needs. Other installers open the file as this
  // one does; without FILE_SHARE_DELETE nobody removes it while it is open.
  // A reparse point (a link, a junction) is opened as itself and refused.
  // A new file is hidden, as the backups beside the add-on's files are.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // A program that holds the file open without sharing it is holding the
    // folder as surely as a lock does.
    if (GetLastError() == ERROR_SHARING_VIOLATION) *result = FolderLockResult::Held;
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      info.nNumberOfLinks != 1) {
    CloseHandle(file);
    return nullptr;
  }
  OVERLAPPED at{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    if (GetLastError() == ERROR_LOCK_VIOLATION) *result = FolderLockResult::Held;
    CloseHandle(file);
    return nullptr;
  }
  *result = FolderLockResult::Taken;
  return std::make_unique<Win32FolderLock>(file);
}

}  // namespace tovik::platform
