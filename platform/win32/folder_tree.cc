#include "platform/folder_tree.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/path_split.h"
#include "platform/win32/attributes.h"
#include "platform/win32/flushes.h"
#include "platform/win32/security.h"
#include "platform/win32/wide.h"

namespace tovik::platform {
namespace {

using win32::WidePath;

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// True for a name that Windows would take for a device ("CON", "nul.txt",
// "COM1") wherever it stands in a path.
bool IsDeviceName(const std::string& part) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"}) {
    if (EqualsIgnoringAsciiCase(base, device)) return true;
  }
  if (base.size() == 4 &&
      (StartsWithIgnoringAsciiCase(base, "COM") || StartsWithIgnoringAsciiCase(base, "LPT"))) {
    return base[3] >= '0' && base[3] <= '9';
  }
  return false;
}

// A component that the system would read as something else than a name in
// its folder: a stream or a drive (":"), wildcards, a device, or a name whose
// trailing dots and blanks the system drops (". ." would become "..").
bool IsPlainName(const std::string& part) {
  for (size_t i = 0; i < part.size(); i += LocalCharLength(part, i)) {
    if (LocalCharLength(part, i) == 2) continue;
    auto c = static_cast<unsigned char>(part[i]);
    if (c < 0x20 || std::strchr(":*?\"<>|", c) != nullptr) return false;
  }
  return !part.empty() && part.back() != '.' && part.back() != ' ' && !IsDeviceName(part);
}

// The components of a relative program path: both separators of Windows
// count, outside double-byte characters only; false for ".." and for a
// component that is no plain name.
bool Components(std::string_view name, std::vector<std::string>* parts) {
  parts->clear();
  std::vector<std::string_view> steps;
  if (name.find('\0') != std::string_view::npos || !StepsBelow(name, &steps)) return false;
  for (std::string_view step : steps) {
    std::string part(step);
    if (!IsPlainName(part)) return false;
    parts->push_back(std::move(part));
  }
  return true;
}

// Opens a folder without following a reparse point at its place; the handle
// shares neither deletion nor renaming, so the folder stays what was checked
// while it is held. INVALID_HANDLE_VALUE, with the error set, when it is no
// folder or a link.
HANDLE OpenFolder(const std::string& path, bool followLink) {
  std::wstring native = WidePath(path);
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = CreateFileW(
      native.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  BY_HANDLE_FILE_INFORMATION info;
  DWORD error = ERROR_SUCCESS;
  if (!GetFileInformationByHandle(handle, &info)) {
    error = GetLastError();
  } else if (!followLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = ERROR_CANT_ACCESS_FILE;  // a link: LinkInTheWay
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = ERROR_DIRECTORY;  // a file where a folder must be: NotFound
  }
  if (error != ERROR_SUCCESS) {
    CloseHandle(handle);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

void CloseAll(std::vector<intptr_t>* handles) {
  for (intptr_t handle : *handles) CloseHandle(H(handle));
  handles->clear();
}

// The path of a folder's item: a drive's root ends in a backslash already.
std::string Join(const std::string& folder, const std::string& name) {
  return LastCharIs(folder, '\\') ? folder + name : folder + "\\" + name;
}

// True when the held folder cached is path or lies below it: held open, it
// keeps path from being renamed or removed, so it is let go first.
bool CachedAtOrBelow(const std::string& cached, const std::string& path) {
  return !cached.empty() && (cached == path || cached.rfind(path + "\\", 0) == 0);
}

}  // namespace

FolderTree::~FolderTree() {
  // The files written below it are not held open beyond it: a file held
  // open keeps its name after anyone's removal until it is let go of. A
  // flush that fails here fails the next MakeDurable.
  win32::Flushes().Release();
  CloseAll(&heldFolders_);
  if (rootHandle_ != -1) CloseHandle(H(rootHandle_));
}

bool FolderTree::Fail() {
  problem_ = LastFileProblem();
  return false;
}

bool FolderTree::Open(const std::string& root) {
  // The root stays a program path: the names below it are joined to it in
  // the local code page, and each call converts the whole.
  std::string native = root;
  // "C:\" stays itself: without its backslash it would name the current
  // folder of drive C.
  while (LastCharIs(native, '\\') && native.size() > 1 &&
         !(native.size() == 3 && native[1] == ':')) {
    native.pop_back();
  }
  if (native.empty() || native.find('\0') != std::string::npos) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return Fail();
  }
  HANDLE handle = OpenFolder(native, true);
  if (handle == INVALID_HANDLE_VALUE) return Fail();
  CloseAll(&heldFolders_);
  if (rootHandle_ != -1) CloseHandle(H(rootHandle_));
  cachedHandle_ = -1;
  cachedFolder_.clear();
  rootHandle_ = reinterpret_cast<intptr_t>(handle);
  root_ = native;
  return true;
}

std::string FolderTree::PathOf(std::string_view name) const {
  return Join(root_, std::string(name));
}

intptr_t FolderTree::OpenParent(std::string_view name, std::string* leaf) {
  std::vector<std::string> parts;
  if (rootHandle_ == -1) {
    SetLastError(ERROR_INVALID_HANDLE);
    Fail();
    return -1;
  }
  if (!Components(name, &parts) || parts.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    Fail();
    return -1;
  }
  std::string folder = root_;
  for (size_t i = 0; i + 1 < parts.size(); ++i) folder = Join(folder, parts[i]);
  *leaf = Join(folder, parts.back());
  if (parts.size() == 1) return rootHandle_;
  if (cachedHandle_ != -1 && folder == cachedFolder_) return cachedHandle_;

  CloseAll(&heldFolders_);
  cachedHandle_ = -1;
  cachedFolder_.clear();
  std::string path = root_;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    path = Join(path, parts[i]);
    HANDLE handle = OpenFolder(path, false);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      CloseAll(&heldFolders_);
      SetLastError(error);
      Fail();
      return -1;
    }
    heldFolders_.push_back(reinterpret_cast<intptr_t>(handle));
  }
  cachedHandle_ = heldFolders_.back();
  cachedFolder_ = folder;
  return cachedHandle_;
}

bool FolderTree::Look(std::string_view name, Kind* kind) {
  std::string path;
  if (OpenParent(name, &path) == -1) return false;
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return Fail();
    *kind = Kind::Missing;
    return true;
  }
  *kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? Kind::Link
          : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? Kind::Folder
          : (attributes & FILE_ATTRIBUTE_DEVICE) != 0      ? Kind::Other
                                                           : Kind::File;
  return true;
}

bool FolderTree::OpenAsIs(std::string_view name, File& file, Standing* standing) {
  std::string path;
  if (OpenParent(name, &path) == -1) return false;
  file.Close();
  *standing = Standing();
  // The item itself is opened, never what a reparse point names, and a
  // folder is opened too, so that the handle tells what it is.
  HANDLE handle = CreateFileW(
      WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    return Fail();
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return Fail();
  }
  standing->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? Kind::Link
                   : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? Kind::Folder
                   : GetFileType(handle) != FILE_TYPE_DISK                     ? Kind::Other
                                                                               : Kind::File;
  if (standing->kind != Kind::File) {
    CloseHandle(handle);
    return true;
  }
  if (!win32::ReadFileTrust(handle, &standing->ownedByUser, &standing->othersMayWrite)) {
    DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return Fail();
  }
  standing->names = info.nNumberOfLinks;
  standing->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  file.fd_ = reinterpret_cast<intptr_t>(handle);
  file.path_ = PathOf(name);
  file.written_ = false;
  return true;
}

bool FolderTree::MakeFolder(std::string_view name) {
  std::string path;
  if (OpenParent(name, &path) == -1) return false;
  if (!CreateDirectoryW(WidePath(path).c_str(), nullptr)) return Fail();
  return true;
}

bool FolderTree::CreateNewFile(std::string_view name, File& file) {
  std::string path;
  if (OpenParent(name, &path) == -1) return false;
  file.Close();
  // CREATE_NEW fails when anything is there; with FILE_FLAG_OPEN_REPARSE_POINT
  // a link there, even one that names nothing, counts as something.
  HANDLE handle = CreateFileW(
      WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Fail();
  file.fd_ = reinterpret_cast<intptr_t>(handle);
  file.path_ = PathOf(name);
  file.written_ = true;
  return true;
}

bool FolderTree::Rename(std::string_view from, std::string_view to, bool replace) {
  std::string fromPath, toPath;
  if (OpenParent(from, &fromPath) == -1) return false;
  // The folders on the way to the source stay held while the target's are
  // opened, unless they are the same.
  std::vector<intptr_t> fromHeld;
  std::vector<std::string> fromParts, toParts;
  bool sameFolder = Components(from, &fromParts) && Components(to, &toParts) &&
                    fromParts.size() == toParts.size() && !fromParts.empty() &&
                    std::equal(fromParts.begin(), fromParts.end() - 1, toParts.begin());
  if (!sameFolder) {
    fromHeld.swap(heldFolders_);
    cachedHandle_ = -1;
    cachedFolder_.clear();
  }
  bool ok = OpenParent(to, &toPath) != -1;
  if (ok && CachedAtOrBelow(cachedFolder_, fromPath)) {
    CloseAll(&heldFolders_);
    cachedHandle_ = -1;
    cachedFolder_.clear();
  }
  if (ok && !win32::MoveFileAnyway(WidePath(fromPath), WidePath(toPath),
                                   replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    ok = Fail();
  }
  DWORD error = GetLastError();
  CloseAll(&fromHeld);
  SetLastError(error);
  return ok;
}

bool FolderTree::RemoveFile(std::string_view name) {
  std::string path;
  if (OpenParent(name, &path) == -1) return false;
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  // A link to a folder (a junction among them) is removed as a folder is,
  // which removes the link and leaves what it names.
  bool folderLink = attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                    (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::wstring native = WidePath(path);
  if (folderLink ? !RemoveDirectoryW(native.c_str()) : !win32::DeleteFileAnyway(native)) {
    return Fail();
  }
  return true;
}

bool FolderTree::GiveAttributesOf(std::string_view name, File& file) {
  std::string path;
  if (OpenParent(name, &path) == -1) return false;
  if (file.fd_ == -1) {
    SetLastError(ERROR_INVALID_HANDLE);
    return Fail();
  }
  if (!win32::GiveUserAttributes(WidePath(path), H(file.fd_))) return Fail();
  return true;
}

bool FolderTree::RemoveFolder(std::string_view name) {
  std::string path;
  if (OpenParent(name, &path) == -1) return false;
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    SetLastError(ERROR_DIRECTORY);
    return Fail();
  }
  if (CachedAtOrBelow(cachedFolder_, path)) {
    CloseAll(&heldFolders_);
    cachedHandle_ = -1;
    cachedFolder_.clear();
  }
  // A file removed while the batch holds it open would keep the folder full.
  win32::Flushes().Release();
  if (!RemoveDirectoryW(WidePath(path).c_str())) return Fail();
  return true;
}

bool FolderTree::MakeDurable() {
  if (rootHandle_ == -1) {
    SetLastError(ERROR_INVALID_HANDLE);
    return Fail();
  }
  // The files' data, and with the last full flush the file system's log of
  // every folder's entries; without files to flush there is nothing new.
  if (!win32::Flushes().Settle()) return Fail();
  return true;
}

}  // namespace tovik::platform
