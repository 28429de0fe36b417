#include "platform/replace_file.h"

// <windows.h> comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/replace_file_common.h"
#include "platform/win32/security.h"
#include "platform/win32/wide.h"

namespace tovik::platform {
namespace {

using win32::WidePath;

std::atomic<unsigned> tempCounter{0};

// The folder part of a program path, with its final backslash, and the name
// after it; the scan keeps a trailing byte 0x5C inside its character.
void Split(const std::string& path, std::string* folder, std::string* name) {
  size_t cut = 0;
  for (size_t i = 0; i < path.size(); i += LocalCharLength(path, i)) {
    if (LocalCharLength(path, i) == 1 && (path[i] == '\\' || path[i] == '/' || path[i] == ':')) {
      cut = i + 1;
    }
  }
  *folder = path.substr(0, cut);
  *name = path.substr(cut);
}

// A path as the system's calls take it, from the root: Wine's ReplaceFileW
// refuses a bare name in the current folder ("Directory name invalid"). A
// long path is whole already (WidePath).
std::wstring WholePath(const std::string& path) {
  std::wstring wide = WidePath(path);
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  std::wstring whole = win32::FullPath(wide);
  return whole.empty() ? wide : whole;
}

// A link at the path is followed, so that the link stays and the file it
// names changes.
std::string ResolveLink(const std::string& path) {
  std::wstring native = WidePath(path);
  DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  const std::wstring final = win32::FinalPath(native);
  return final.empty() ? path : win32::Local(win32::WithoutLongPrefix(final));
}

// The new file of a replacement is ".<name>.~<pid>-<n>" beside the file,
// named after the file it replaces and the process that wrote it, so that
// what a writer that died left behind can be recognised.
constexpr size_t kNameKept = 100;

std::string TempPrefix(const std::string& name) {
  // A long name is cut on a character's boundary.
  size_t keep = 0;
  while (keep < name.size() && keep + LocalCharLength(name, keep) <= kNameKept) {
    keep += LocalCharLength(name, keep);
  }
  std::string prefix = ".";
  prefix.append(name, 0, keep);
  prefix += ".~";
  return prefix;
}

// True while process pid may still run: only a process that the system no
// longer knows, or that has ended, is known to be gone.
bool ProcessRuns(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  bool runs = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

// Creates the new file beside target, exclusively, so that two writers never
// share one.
HANDLE CreateTempBeside(const std::string& target, std::string* tempPath,
                        SECURITY_ATTRIBUTES* security) {
  std::string folder, name;
  Split(target, &folder, &name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + TempPrefix(name) + std::to_string(GetCurrentProcessId()) +
                            "-" + std::to_string(++tempCounter);
    HANDLE handle = CreateFileW(WidePath(candidate).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      *tempPath = candidate;
      return handle;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// Wine (8.0 at least) builds a temporary name for ReplaceFileW in a buffer
// of MAX_PATH characters on its stack, so a path beyond the old limit
// overwrites what its caller saved there and the program crashes after the
// call returns. Users run the installer under Wine too (the host is a
// Windows program); there a long path is replaced as ReplaceFileW would:
// the new file takes the old one's attributes and access list, then takes
// its place.
bool ReplaceFileMayOverrun(const std::wstring& path) {
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  // The temporary name adds a separator, a prefix, four digits and ".tmp".
  constexpr size_t kRoomOfTheName = 16;
  return wine && path.size() + kRoomOfTheName >= MAX_PATH;
}

bool ReplaceLikeReplaceFile(const std::wstring& target, const std::wstring& replacement) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &acl, nullptr, &descriptor) == ERROR_SUCCESS) {
    SetNamedSecurityInfoW(const_cast<wchar_t*>(replacement.c_str()), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
    LocalFree(descriptor);
  }
  // The new file keeps its own read-only bit, which its mode gave it.
  const DWORD own = GetFileAttributesW(replacement.c_str());
  const DWORD given = (attributes & ~FILE_ATTRIBUTE_READONLY) |
                      (own != INVALID_FILE_ATTRIBUTES ? own & FILE_ATTRIBUTE_READONLY : 0);
  SetFileAttributesW(replacement.c_str(), given == 0 ? FILE_ATTRIBUTE_NORMAL : given);
  return MoveFileExW(replacement.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string Cause(const std::string& what) {
  return what + ": " + win32::SystemMessage(GetLastError());
}

// True when nothing is at target (links resolved) or a file that a
// replacement may replace now; else false, with the error set and cause
// telling why.
bool OldFileReplaceable(const std::string& target, std::string* cause) {
  const std::wstring native = WidePath(target);
  DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    *cause = Cause("cannot be looked at");
    return false;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    *cause = "not a regular file";
    return false;
  }
  // A file with the read-only attribute is kept from everyone, and the
  // replacement would replace it all the same: it is refused first.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetLastError(ERROR_WRITE_PROTECT);
    *cause = "the file is read-only";
    return false;
  }
  // The rename over the old file needs the right to write and delete it, and
  // whoever else holds it open must share both: the open asks as it will.
  HANDLE old = CreateFileW(native.c_str(), GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (old == INVALID_HANDLE_VALUE) {
    *cause = Cause("cannot be written");
    return false;
  }
  // A range that another program has locked stops the reading of the old
  // contents by whoever rewrites them; a lock of the whole file fails while
  // any such range is held.
  OVERLAPPED whole{};
  bool unlocked = LockFileEx(old, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                             MAXDWORD, &whole) != 0;
  DWORD error = GetLastError();
  if (unlocked) UnlockFileEx(old, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(old);
  if (!unlocked) {
    SetLastError(error == ERROR_IO_PENDING ? ERROR_LOCK_VIOLATION : error);
    *cause = Cause("locked by another program");
    return false;
  }
  return true;
}

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

FileReplacement::FileReplacement(std::string path, std::optional<unsigned> mode)
    : path_(std::move(path)), mode_(mode) {}

FileReplacement::~FileReplacement() {
  if (newPath_.empty()) return;
  if (file_.fd_ != -1) {
    CloseHandle(H(file_.fd_));
    file_.fd_ = -1;
  }
  DeleteFileW(WidePath(newPath_).c_str());
}

bool FileReplacement::Fail(const std::string& cause) {
  DWORD error = GetLastError();
  problem_ = LastFileProblem();
  cause_ = cause;
  if (!newPath_.empty()) {
    if (file_.fd_ != -1) CloseHandle(H(file_.fd_));
    file_.fd_ = -1;
    DeleteFileW(WidePath(newPath_).c_str());
    newPath_.clear();
  }
  SetLastError(error);
  return false;
}

bool FileReplacement::Begin() {
  SetLastError(ERROR_PATH_NOT_FOUND);
  if (path_.empty() || path_.find('\0') != std::string::npos) return Fail("no such file");
  target_ = ResolveLink(path_);

  std::string cause;
  if (!OldFileReplaceable(target_, &cause)) return Fail(cause);

  // A mode that lets no one else write gives a new file the user's own
  // access list, not the folder's, which may let others change it.
  win32::PrivateFileSecurity privateSecurity;
  const bool alone = mode_ && (*mode_ & 022) == 0;
  HANDLE handle =
      CreateTempBeside(target_, &newPath_, alone ? privateSecurity.attributes() : nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Fail(Cause("cannot be created"));
  file_.fd_ = reinterpret_cast<intptr_t>(handle);
  file_.path_ = path_;  // a failing write names the file the caller knows
  file_.written_ = true;
  return true;
}

bool FileReplacement::Commit() {
  if (newPath_.empty() || file_.fd_ == -1) {
    SetLastError(ERROR_INVALID_HANDLE);
    return Fail("nothing to replace it with");
  }
  HANDLE handle = H(file_.fd_);
  if (!FlushFileBuffers(handle)) {
    return Fail(Cause("flush failed"));
  }
  file_.fd_ = -1;
  if (!CloseHandle(handle)) return Fail(Cause("write failed"));
  // Without a write permission in the mode, the result is read-only.
  if (mode_ && (*mode_ & 0200) == 0) {
    SetFileAttributesW(WidePath(newPath_).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  // ReplaceFileW keeps the old file's attributes and security; a new file is
  // only renamed into place.
  const std::wstring target = WholePath(target_);
  const std::wstring replacement = WholePath(newPath_);
  bool existed = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  bool replaced = !existed ? MoveFileExW(replacement.c_str(), target.c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
                  : ReplaceFileMayOverrun(target)
                      ? ReplaceLikeReplaceFile(target, replacement)
                      : ReplaceFileW(target.c_str(), replacement.c_str(), nullptr,
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
  if (!replaced) {
    // The new file keeps its name when the old one could not be replaced.
    SetFileAttributesW(replacement.c_str(), FILE_ATTRIBUTE_NORMAL);
    return Fail(Cause("cannot be replaced"));
  }
  newPath_.clear();
  return true;
}

std::string FileReplacement::newPath() const { return newPath_; }

bool CheckReplaceable(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string cause;
  return OldFileReplaceable(ResolveLink(path), &cause);
}

int RemoveStaleReplaceTemps(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return 0;
  std::string folder, name;
  Split(ResolveLink(path), &folder, &name);
  const std::string prefix = TempPrefix(name);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WidePath(folder + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::string> stale;
  do {
    std::string entry = win32::Local(found.cFileName);
    if (entry.compare(0, prefix.size(), prefix) != 0 ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    DWORD writer =
        static_cast<DWORD>(ReplacementWriter(entry.substr(prefix.size()), 0xFFFFFFFFull));
    if (writer == 0 || ProcessRuns(writer)) continue;
    stale.push_back(entry);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  int removed = 0;
  for (const std::string& entry : stale) {
    if (DeleteFileW(WidePath(folder + entry).c_str())) ++removed;
  }
  return removed;
}

}  // namespace tovik::platform
