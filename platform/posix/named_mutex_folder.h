// Where the named mutexes of the Linux build live (see platform/named_mutex.h):
// a folder that follows from the user's identity alone. Windows keeps its
// mutexes in the system's own namespace and has no such folder.
#pragma once

#include <string>

namespace tovik::platform {

// The folder of the current user's mutexes (made when missing); empty when no
// folder is fit for them.
std::string NamedMutexFolder();
// For tests: the same for user uid with the home folder home, runtimeRoot
// standing for /run/user.
std::string NamedMutexFolderFor(unsigned uid, const std::string& runtimeRoot,
                                const std::string& home);

}  // namespace tovik::platform
