// What an add-on folder dropped on tovik-mkinstaller in Explorer makes: the
// author gives no option, so everything the command line would say is decided
// from the folder and its place.
#pragma once

#include <string>

#include "maker/installer_maker.h"

namespace tovik::maker {

// The request for a folder (a native path) dropped on the program at self (its
// own native path): the Windows installer <name>-setup.exe beside the folder,
// made from the bare tovik-setup.exe beside the program, with descriptor.xml
// in the folder's parent as its descriptor when there is one, else the
// folder's name as the title; every other field as the command line leaves
// it. A separator at the end of folder is ignored. False, with a one-line
// error, for a path that is no folder (a file, nothing, an empty name), for a
// folder without a name of its own (a drive's root), and for an unknown self.
bool DroppedFolderRequest(const std::string& folder, const std::string& self,
                          InstallerRequest* request, std::string* error);

}  // namespace tovik::maker
