#include "platform/file_identity.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tovik::platform {

bool GetFileIdentity(const std::string& path, FileIdentity* identity) {
  const std::wstring wide = win32::WidePath(path);
  if (wide.empty()) return false;
  // Only the attributes are asked for, and every kind of sharing granted, so
  // that a file another program holds open is looked at too; the backup
  // semantics let a folder be opened.
  HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace tovik::platform
