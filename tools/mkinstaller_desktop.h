// tovik-mkinstaller started from the desktop: Explorer runs it in a console
// window of its own, which closes, text and all, when it ends. A folder
// dropped on it is made into a Windows installer beside the folder, and
// whatever the tool has to say is shown in a message box instead.
#pragma once

#include <functional>

namespace tovik::tools {

// Runs the tool named tool. In a console of its own: without an argument it
// shows the first paragraph of usage with a word on dropping a folder; with
// one argument that is no option, it makes the installer of that dropped
// folder (maker::DroppedFolderRequest), asking before it replaces one; with
// other arguments it runs body. Its texts then appear in one message box at
// the end. Anywhere else it is RunTool(tool, argc, argv, body).
int RunMkinstaller(const char* tool, const char* usage, int argc, char** argv,
                   const std::function<int(int, char**)>& body);

}  // namespace tovik::tools
