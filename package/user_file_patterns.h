// The add-on's settings files, as its author names them in the descriptor
// (one "userfile" element a pattern) and with tovik-mkinstaller --user-file.
//
// A pattern names files by their path relative to the add-on's folder, in
// the local code page: components joined by "/" or "\" (the same
// separator), each a name in which "*" stands for any run of characters and
// "?" for exactly one (a double-byte character is one), neither crossing a
// separator. Letter case is ignored as Windows ignores it (LocalFoldCase).
// "settings.ini", "skins/*.xml" and "save\slot?.dat" are patterns; a pattern
// that is empty, absolute ("/a", "\a", "C:a"), climbs with "..", has an empty
// or "." component, or, with its wildcards taken as letters, names a file
// that could not be created in an archive (NameCanBeCreated), is refused.
#pragma once

#include <string>
#include <string_view>

namespace tovik {

// True when pattern is one; otherwise false, with why (when given) set to a
// short ASCII reason that does not quote the pattern.
[[nodiscard]] bool IsUserFilePattern(std::string_view pattern, std::string* why = nullptr);

// True when the file at name, a program path relative to the add-on's folder
// (either separator), is one that pattern names. A pattern that
// IsUserFilePattern refuses names no file.
[[nodiscard]] bool UserFileMatches(std::string_view pattern, std::string_view name);

}  // namespace tovik
