// What the Windows layer gives to and takes from the W calls: the program's
// texts and paths (local code page, backslashes, the escape of what the code
// page lacks) in UTF-16, and back. Internal to platform/win32.
#pragma once

#include <windows.h>

#include <string>

namespace tovik::platform::win32 {

// A local text (a name, a caption, a value) in UTF-16, escapes restored.
std::wstring Wide(const std::string& local);
// UTF-16 from the system in the local code page, without loss.
std::string Local(const std::wstring& wide);
std::string Local(const wchar_t* wide);
// UTF-16 from the system in UTF-8, the native form of a path.
std::string Utf8(const std::wstring& wide);
// A UTF-8 text (the native form of a path, a tool's message) in UTF-16; a
// bad sequence becomes U+FFFD, and the text ends at a zero byte.
std::wstring WideFromUtf8(const std::string& utf8);

// A program path as the file calls take it; empty for a path that holds a
// zero byte, which names nothing. An absolute path that is long enough to
// meet the system's old limit of 260 characters is made whole ("." and ".."
// resolved, slashes turned into backslashes) and given the "\\?\" prefix,
// which lifts that limit; a shorter one goes as it is, so that what the
// system does with it is what it always did.
std::wstring WidePath(const std::string& path);
// The system's whole form of a path ("." and ".." resolved, slashes turned
// into backslashes, from the root); empty when it cannot tell.
std::wstring FullPath(const std::wstring& path);
// The system's final path of the existing item at path (a UTF-16 path as
// the calls take it), links followed, with the "\\?\" prefix; empty when it
// cannot tell.
std::wstring FinalPath(const std::wstring& path);
// A folder's program path as the file calls take it, with the "\\?\" prefix
// whatever its length: each name is taken as the paths of the folder's items
// take it, the last one included (see FolderStatusOf).
std::wstring FolderPathAsBelow(const std::string& path);
// A path from the system without the "\\?\" prefix that WidePath adds
// ("\\?\UNC\server" becomes "\\server").
std::wstring WithoutLongPrefix(const std::wstring& path);

// The system's message for an error code in UTF-8, on one line: English
// where the system has it, else in the system's own language.
std::string SystemMessage(DWORD error);

}  // namespace tovik::platform::win32
