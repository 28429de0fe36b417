#include "platform/file.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/crc32.h"
#include "platform/win32/attributes.h"
#include "platform/win32/flushes.h"
#include "platform/win32/security.h"
#include "platform/win32/wide.h"

// Error codes that older SDK headers lack.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif

namespace tovik::platform {
namespace {

FileProblem ProblemOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
      return FileProblem::DiskFull;
    case ERROR_FILE_TOO_LARGE:
      return FileProblem::TooLarge;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return FileProblem::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DRIVE_LOCKED:
    case ERROR_BUSY:
    // ReplaceFileW's word for an old file that another program holds open.
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
      return FileProblem::InUse;
    case ERROR_FILE_CORRUPT:
      return FileProblem::Unreadable;
    case ERROR_WRITE_PROTECT:
      return FileProblem::ReadOnly;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_STOPPED_ON_SYMLINK:
      return FileProblem::LinkInTheWay;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
      return FileProblem::NotFound;
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
      return FileProblem::IoError;
    case ERROR_DIR_NOT_EMPTY:
      return FileProblem::NotEmpty;
    default:
      return FileProblem::Other;
  }
}

using win32::SystemMessage;
using win32::WidePath;

// Throws the error of the call that just failed.
[[noreturn]] void ThrowLast(const std::string& path, const std::string& what) {
  DWORD error = GetLastError();
  throw FileError(path, what + ": " + SystemMessage(error), ProblemOf(error));
}

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t Handle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

enum OpenMode { kRead, kCreate, kCreateNew, kAppend };

}  // namespace

FileProblem LastFileProblem() { return ProblemOf(GetLastError()); }

void SetLastFileProblem(FileProblem problem) {
  switch (problem) {
    case FileProblem::DiskFull:
      SetLastError(ERROR_DISK_FULL);
      return;
    case FileProblem::TooLarge:
      SetLastError(ERROR_FILE_TOO_LARGE);
      return;
    case FileProblem::AccessDenied:
      SetLastError(ERROR_ACCESS_DENIED);
      return;
    case FileProblem::ReadOnly:
      SetLastError(ERROR_WRITE_PROTECT);
      return;
    case FileProblem::LinkInTheWay:
      SetLastError(ERROR_STOPPED_ON_SYMLINK);
      return;
    case FileProblem::NotFound:
      SetLastError(ERROR_FILE_NOT_FOUND);
      return;
    case FileProblem::IoError:
      SetLastError(ERROR_IO_DEVICE);
      return;
    case FileProblem::InUse:
      SetLastError(ERROR_SHARING_VIOLATION);
      return;
    case FileProblem::Unreadable:
      SetLastError(ERROR_FILE_CORRUPT);
      return;
    case FileProblem::NotEmpty:
      SetLastError(ERROR_DIR_NOT_EMPTY);
      return;
    case FileProblem::Other:
      break;
  }
  SetLastError(ERROR_INVALID_FUNCTION);
}

File::~File() {
  if (fd_ != -1) CloseHandle(H(fd_));
}

bool File::Open(const std::string& path, int how) {
  if (fd_ != -1) {
    CloseHandle(H(fd_));
    fd_ = -1;
  }
  written_ = false;
  std::wstring native = WidePath(path);
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // Appending asks for the right to add data only, so that every write lands
  // at the end of the file.
  DWORD access = how == kRead     ? GENERIC_READ
                 : how == kAppend ? FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE
                                  : GENERIC_WRITE;
  DWORD disposition = how == kRead ? OPEN_EXISTING : how == kCreateNew ? CREATE_NEW : OPEN_ALWAYS;
  // A new file of OpenCreateNew is the user's alone, whatever the folder's
  // inherited access list would give others. An appended file is opened as
  // itself, never through a reparse point (a symbolic link, a junction) at
  // its place, which is refused below.
  win32::PrivateFileSecurity privateSecurity;
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (how == kAppend ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE handle = CreateFileW(
      native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      how == kCreateNew ? privateSecurity.attributes() : nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Only a file on a disk is a file here: a device ("CON", "NUL", a pipe) is
  // refused, as a folder is by CreateFileW itself.
  BY_HANDLE_FILE_INFORMATION info;
  DWORD refusal = ERROR_SUCCESS;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    refusal = ERROR_ACCESS_DENIED;
  } else if (how == kAppend && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refusal = ERROR_STOPPED_ON_SYMLINK;  // LinkInTheWay
  }
  if (refusal != ERROR_SUCCESS) {
    CloseHandle(handle);
    SetLastError(refusal);
    return false;
  }
  fd_ = Handle(handle);
  path_ = path;
  return true;
}

bool File::OpenRead(const std::string& path) { return Open(path, kRead); }

bool File::OpenCreate(const std::string& path) {
  // Truncation waits until the target is known to be a file on a disk.
  if (!Open(path, kCreate)) return false;
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(H(fd_), zero, nullptr, FILE_BEGIN) || !SetEndOfFile(H(fd_))) {
    DWORD error = GetLastError();
    CloseHandle(H(fd_));
    fd_ = -1;
    SetLastError(error);
    return false;
  }
  written_ = true;
  return true;
}

bool File::OpenCreateNew(const std::string& path) {
  if (!Open(path, kCreateNew)) return false;
  written_ = true;
  return true;
}

bool File::OpenAppend(const std::string& path) {
  if (!Open(path, kAppend)) return false;
  written_ = true;
  return true;
}

void File::Seek(uint64_t offset) {
  if (fd_ == -1) throw FileError(path_, "file is not open");
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (offset > static_cast<uint64_t>(INT64_MAX) ||
      !SetFilePointerEx(H(fd_), to, nullptr, FILE_BEGIN)) {
    throw FileError(path_, "cannot seek to " + std::to_string(offset));
  }
}

uint64_t File::Length() {
  if (fd_ == -1) throw FileError(path_, "file is not open");
  LARGE_INTEGER size;
  if (!GetFileSizeEx(H(fd_), &size)) ThrowLast(path_, "cannot read the length");
  return static_cast<uint64_t>(size.QuadPart);
}

namespace {
// One call moves at most this many bytes, well inside a DWORD.
constexpr size_t kMaxTransfer = size_t{1} << 30;
}  // namespace

size_t File::Read(void* buffer, size_t count) {
  if (fd_ == -1) throw FileError(path_, "file is not open");
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    DWORD want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
    DWORD got = 0;
    if (!ReadFile(H(fd_), p + done, want, &got, nullptr)) {
      // A read from a handle opened for writing only is refused this way.
      ThrowLast(path_, "read failed");
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

void File::Write(const void* data, size_t count) {
  if (fd_ == -1) throw FileError(path_, "file is not open");
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    DWORD want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
    DWORD put = 0;
    if (!WriteFile(H(fd_), p + done, want, &put, nullptr)) ThrowLast(path_, "write failed");
    if (put == 0) throw FileError(path_, "write failed: nothing was written");
    done += put;
  }
}

void File::Flush() {
  if (fd_ == -1) throw FileError(path_, "file is not open");
  if (!written_) return;
  if (!FlushFileBuffers(H(fd_))) ThrowLast(path_, "flush failed");
}

uint64_t File::CopyFrom(File& in, uint64_t offset, uint64_t count, uint32_t* crc) {
  if (fd_ == -1) throw FileError(path_, "file is not open");
  if (in.fd_ == -1) throw FileError(in.path_, "file is not open");
  std::vector<char> chunk(256 * 1024);
  uint64_t done = 0;
  if (crc != nullptr) *crc = 0;
  in.Seek(offset);
  while (done < count) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(count - done, chunk.size()));
    size_t got = in.Read(chunk.data(), want);
    if (got == 0) break;
    if (crc != nullptr) *crc = Crc32(chunk.data(), got, *crc);
    Write(chunk.data(), got);
    done += got;
  }
  return done;
}

void File::StartFlush() {
  if (fd_ == -1) throw FileError(path_, "file is not open");
  if (!written_) return;
  if (!win32::Flushes().Started(fd_)) ThrowLast(path_, "flush failed");
}

void File::Close() {
  if (fd_ == -1) return;
  HANDLE handle = H(fd_);
  fd_ = -1;
  bool written = written_;
  written_ = false;
  if (!CloseHandle(handle) && written) ThrowLast(path_, "close failed");
}

bool PathExists(const std::string& path) {
  std::wstring native = WidePath(path);
  return !native.empty() && GetFileAttributesW(native.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateFolder(const std::string& path) {
  std::wstring native = WidePath(path);
  return !native.empty() && CreateDirectoryW(native.c_str(), nullptr) != 0;
}

bool RemoveEmptyFolder(const std::string& path) {
  std::wstring native = WidePath(path);
  win32::Flushes().Release();
  return !native.empty() && RemoveDirectoryW(native.c_str()) != 0;
}

bool RemoveFile(const std::string& path) {
  std::wstring native = WidePath(path);
  return !native.empty() && win32::DeleteFileAnyway(native);
}

bool LinkFile(const std::string& from, const std::string& to) {
  std::wstring nativeFrom = WidePath(from);
  std::wstring nativeTo = WidePath(to);
  return !nativeFrom.empty() && !nativeTo.empty() &&
         CreateHardLinkW(nativeTo.c_str(), nativeFrom.c_str(), nullptr) != 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::wstring nativeFrom = WidePath(from);
  std::wstring nativeTo = WidePath(to);
  return !nativeFrom.empty() && !nativeTo.empty() &&
         win32::MoveFileAnyway(nativeFrom, nativeTo, MOVEFILE_REPLACE_EXISTING);
}

namespace {

// The system's temporary folder, ending in a backslash; empty when it cannot
// be told.
std::wstring TempFolder() {
  // The system counts the terminating zero when the buffer is too small.
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(n + 1, L'\0');
  }
  return {};
}

// GetTempFileNameW's names for the prefix "~": "~", one to four hexadecimal
// digits, ".tmp". Windows writes the digits in upper case, Wine in lower
// case.
bool IsSystemTempName(const std::wstring& name) {
  if (name.size() < 6 || name.size() > 9 || name[0] != L'~') return false;
  if (name.compare(name.size() - 4, 4, L".tmp") != 0 &&
      name.compare(name.size() - 4, 4, L".TMP") != 0) {
    return false;
  }
  for (size_t i = 1; i + 4 < name.size(); ++i) {
    wchar_t c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string TempFolderPath() { return win32::Local(TempFolder()); }

size_t LongestPath() { return 32767; }

std::string MakeTempFileName() {
  std::wstring folder = TempFolder();
  if (folder.empty()) return {};
  wchar_t buffer[MAX_PATH + 1] = {};
  // Unique number 0: the system picks the number and creates the file.
  if (GetTempFileNameW(folder.c_str(), L"~", 0, buffer) == 0) return {};
  return win32::Local(buffer);
}

// The system names the temporary files (~XXXX.tmp), so a name cannot tell
// which process made one, and other programs may use the same prefix. What
// marks one of ours is its content: the installer's copy of its add-on
// archive, which begins with the archive's header ("AP", version 1). Such a
// file is removed only when no process has it open: it is opened without
// sharing, which fails while anyone else holds it, and deleted through that
// very handle. A file of an installer that is between two of its opens is
// not at risk either: the installer calls this while it holds the
// installation lock, which every other installer needs to write such a file.
void RemoveStaleTempFiles() {
  std::wstring folder = TempFolder();
  if (folder.empty()) return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"~*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        !IsSystemTempName(name)) {
      continue;
    }
    HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    unsigned char header[12] = {};
    DWORD got = 0;
    bool ours = ReadFile(file, header, sizeof header, &got, nullptr) && got == sizeof header &&
                header[0] == 'A' && header[1] == 'P' && header[8] == 1 && header[9] == 0 &&
                header[10] == 0 && header[11] == 0;
    if (ours) {
      FILE_DISPOSITION_INFO dispose{};
      dispose.DeleteFile = TRUE;
      SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    }
    CloseHandle(file);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// "C:\..." and "\\server\share\..." are absolute; "C:name" and "\name" are
// relative to a drive's current folder or to the current drive.
bool IsAbsolutePath(const std::string& path) {
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' &&
      (path[2] == '\\' || path[2] == '/')) {
    return true;
  }
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
         (path[1] == '\\' || path[1] == '/');
}

namespace {

// 100-nanosecond ticks since 1601-01-01 to seconds and nanoseconds since 1970.
void FromFileTime(const FILETIME& time, int64_t* seconds, int32_t* nanoseconds) {
  constexpr int64_t kTicksTo1970 = 116444736000000000LL;
  int64_t ticks = (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  ticks -= kTicksTo1970;
  int64_t s = ticks / 10000000;
  int64_t rest = ticks % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --s;
  }
  *seconds = s;
  *nanoseconds = static_cast<int32_t>(rest * 100);
}

}  // namespace

FolderStatus FolderStatusOf(const std::string& path) {
  std::wstring native = win32::FolderPathAsBelow(path);
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FolderStatus::Missing;
  }
  // Opened as a folder is (backup semantics), following a link at its place.
  HANDLE handle = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return ProblemOf(error) == FileProblem::NotFound || error == ERROR_INVALID_NAME
               ? FolderStatus::Missing
               : FolderStatus::Unknown;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  DWORD error = GetLastError();
  CloseHandle(handle);
  if (!known) {
    SetLastError(error);
    return FolderStatus::Unknown;
  }
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FolderStatus::Folder
                                                                 : FolderStatus::NotAFolder;
}

bool StoredName(const std::string& path, std::string* nativeName) {
  std::wstring native = WidePath(path);
  // "C:\" keeps its separator: without it, it would name the current folder
  // of drive C.
  while (native.size() > 3 && (native.back() == L'\\' || native.back() == L'/')) native.pop_back();
  if (native.empty()) return false;
  const std::wstring final = win32::FinalPath(native);
  if (!final.empty()) {
    *nativeName = win32::Utf8(final.substr(final.find_last_of(L'\\') + 1));
    return true;
  }
  // Wine answers no final path beyond 260 characters; the folder's listing
  // still tells the stored name, with "." and ".." resolved by WidePath,
  // which makes a long path whole.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(native.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  *nativeName = win32::Utf8(found.cFileName);
  return true;
}

bool GetItemInfo(const std::string& path, ItemInfo* info) {
  std::wstring native = WidePath(path);
  if (native.empty()) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &data)) return false;
  DWORD attributes = data.dwFileAttributes;
  // A reparse point (a symbolic link, a junction) is a link, whatever it names.
  info->kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? ItemInfo::Kind::Link
               : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? ItemInfo::Kind::Folder
               : (attributes & FILE_ATTRIBUTE_DEVICE) != 0      ? ItemInfo::Kind::Other
                                                                : ItemInfo::Kind::File;
  info->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  FromFileTime(data.ftLastWriteTime, &info->modifiedSeconds, &info->modifiedNanoseconds);
  FromFileTime(data.ftCreationTime, &info->createdSeconds, &info->createdNanoseconds);
  return true;
}

// The names are read as the system keeps them (UTF-16) and given in UTF-8,
// exactly: a character that the code page lacks is no "?" and no look-alike
// ("¥" never becomes a backslash, a separator).
bool ListFolder(const std::string& path, std::vector<std::string>* nativeNames) {
  if (path.empty()) return false;
  std::string pattern = path;
  if (!LastCharIs(pattern, '\\') && !LastCharIs(pattern, '/')) pattern += '\\';
  pattern += '*';
  std::wstring native = WidePath(pattern);
  if (native.empty()) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(native.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  nativeNames->clear();
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    nativeNames->push_back(win32::Utf8(name));
  } while (FindNextFileW(search, &found));
  bool ok = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  return ok;
}

}  // namespace tovik::platform
