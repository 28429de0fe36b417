// What the Windows layer does about a file's attributes where it removes or
// replaces a file, in one place: the read-only attribute stops neither, as a
// file's mode stops neither unlink nor rename on Linux (the folder's rights
// decide), and a file that takes another's place gets the attributes that the
// user gave the old one. Internal to platform/win32.
#pragma once

#include <windows.h>

#include <string>

namespace tovik::platform::win32 {

// The attributes that are the user's to give a file (Explorer's boxes and
// "attrib"): read-only, hidden and system. The archive bit is the backup
// programs' mark of a file changed since they saw it, true of any new file;
// the others tell how the file system stores it.
inline constexpr DWORD kUserAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// DeleteFileW of a file, also when it has the read-only attribute; one that
// stays keeps its attribute. The error is set as DeleteFileW sets it. The
// files waiting to be made durable are flushed and let go of first (see
// Flushes), as before a replacing move.
bool DeleteFileAnyway(const std::wstring& path);

// MoveFileExW(from, to, flags); with MOVEFILE_REPLACE_EXISTING, a file at to
// with the read-only attribute is replaced all the same, and keeps its
// attribute when the move fails. The files waiting to be made durable are
// let go of first when the move replaces a file or moves a folder.
bool MoveFileAnyway(const std::wstring& from, const std::wstring& to, DWORD flags);

// Gives the open file (a handle with the right to write its attributes) the
// user's attributes of the file at from, keeping its own others. False, with
// the error set, when from cannot be looked at or the file cannot be changed.
bool GiveUserAttributes(const std::wstring& from, HANDLE file);

}  // namespace tovik::platform::win32
