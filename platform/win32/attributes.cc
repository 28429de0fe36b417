#include "platform/win32/attributes.h"

#include "platform/win32/flushes.h"

namespace tovik::platform::win32 {
namespace {

// Clears the read-only attribute of the file at path, when it has one, so that
// a call that it would stop can be made; attributes receives what to give
// back, or INVALID_FILE_ATTRIBUTES when nothing was changed.
void ClearReadOnly(const std::wstring& path, DWORD* attributes) {
  *attributes = INVALID_FILE_ATTRIBUTES;
  DWORD now = GetFileAttributesW(path.c_str());
  if (now == INVALID_FILE_ATTRIBUTES || (now & FILE_ATTRIBUTE_READONLY) == 0 ||
      (now & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return;
  }
  if (SetFileAttributesW(path.c_str(), now & ~FILE_ATTRIBUTE_READONLY)) *attributes = now;
}

// Gives back what ClearReadOnly took, keeping the error of the failed call.
void GiveBack(const std::wstring& path, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  DWORD error = GetLastError();
  SetFileAttributesW(path.c_str(), attributes);
  SetLastError(error);
}

}  // namespace

bool DeleteFileAnyway(const std::wstring& path) {
  Flushes().Release();
  if (DeleteFileW(path.c_str())) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED) return false;
  DWORD old;
  ClearReadOnly(path, &old);
  if (old == INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (DeleteFileW(path.c_str())) return true;
  GiveBack(path, old);
  return false;
}

bool MoveFileAnyway(const std::wstring& from, const std::wstring& to, DWORD flags) {
  // A file that the batch holds open cannot be replaced, nor a folder above
  // it moved; a file that is only renamed keeps its handles.
  DWORD moved = GetFileAttributesW(from.c_str());
  if ((flags & MOVEFILE_REPLACE_EXISTING) != 0 ||
      (moved != INVALID_FILE_ATTRIBUTES && (moved & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    Flushes().Release();
  }
  if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 || GetLastError() != ERROR_ACCESS_DENIED) {
    return false;
  }
  DWORD old;
  ClearReadOnly(to, &old);
  if (old == INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
  GiveBack(to, old);
  return false;
}

bool GiveUserAttributes(const std::wstring& from, HANDLE file) {
  DWORD old = GetFileAttributesW(from.c_str());
  if (old == INVALID_FILE_ATTRIBUTES) return false;
  // A new file has none of them, so most replacements change nothing.
  if ((old & kUserAttributes) == 0) return true;
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info)) return false;
  DWORD attributes = (info.FileAttributes & ~kUserAttributes) | (old & kUserAttributes);
  // Zero times and zero attributes leave them as they are; NORMAL says "none".
  FILE_BASIC_INFO change{};
  change.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(file, FileBasicInfo, &change, sizeof change) != 0;
}

}  // namespace tovik::platform::win32
