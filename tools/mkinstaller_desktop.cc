/*
 * Runs the tool's body directly, or wraps it for a desktop start when the process has a console of
 * its own. In that case GatheredTexts points at a local string while RunTool runs, and a single
 * box shows the gathered text afterwards. The argument count and the first character of the
 * argument choose between the short usage, a dropped folder and the ordinary body.
 */
#include "tools/mkinstaller_desktop.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "maker/dropped_folder.h"
#include "maker/installer_maker.h"
#include "platform/fs_path.h"
#include "platform/process.h"
#include "platform/tool_window.h"
#include "tools/tool_support.h"

namespace tovik::tools {

namespace {

namespace fs = std::filesystem;

// The usage's first paragraph (the synopsis and what the tool makes): the
// options would not fit a box, and an author with a mouse needs none of them.
std::string DesktopUsage(const std::string& usage) {
  // The second search starts past the first blank line, so "A\n\nB\n\nC" yields "A\n\nB"; with
  // fewer blank lines end is npos and substr keeps the whole usage.
  std::string::size_type end = usage.find("\n\n");
  if (end != std::string::npos) end = usage.find("\n\n", end + 2);
  return "Drop an add-on's folder on tovik-mkinstaller to make its Windows installer,\n"
         "<folder>-setup.exe, beside the folder. The descriptor is descriptor.xml\n"
         "beside the folder; without one, the folder's name is the add-on's title.\n\n" +
         usage.substr(0, end) +
         "\n\nIn a command prompt, \"tovik-mkinstaller --help\" shows every option.\n";
}

int MakeDropped(const char* tool, const std::string& folder) {
  maker::InstallerRequest request;
  std::string error;
  if (!maker::DroppedFolderRequest(folder, platform::OwnExecutablePath(), &request, &error)) {
    return Error(tool, error);
  }
  std::error_code ec;
  // symlink_status doesn't follow links, so even a dangling link at the output path brings up the
  // question.
  if (fs::exists(fs::symlink_status(platform::FsPath(request.output), ec)) &&
      !platform::AskYesNo(tool, request.output + " is already there.\n\nReplace it?")) {
    return kFailure;  // the author's answer: nothing more to say
  }
  if (!maker::MakeInstaller(request, &error)) return Error(tool, error);
  // Without a descriptor the title is dereferenced unchecked, so DroppedFolderRequest must have
  // set one of the two.
  Print("Made the installer " + request.output + " from " + request.source +
        (request.descriptor ? ", with the descriptor " + *request.descriptor + "."
                            : ", titled \"" + *request.title +
                                  "\" (there is no descriptor.xml beside the folder)."));
  return 0;
}

}  // namespace

int RunMkinstaller(const char* tool, const char* usage, int argc, char** argv,
                   const std::function<int(int, char**)>& body) {
  if (!platform::HasConsoleOfItsOwn()) return RunTool(tool, argc, argv, body);
  std::string texts;
  GatheredTexts() = &texts;
  const int status = RunTool(tool, argc, argv, [&](int count, char** words) {
    if (count <= 1) {
      Print(DesktopUsage(usage));
      return 0;
    }
    // "--help" goes on to body, while a lone word without a leading dash is taken as a folder.
    if (count == 2 && words[1][0] != '-') return MakeDropped(tool, words[1]);
    return body(count, words);
  });
  // The pointer refers to a local, so it must be cleared before this function returns.
  GatheredTexts() = nullptr;
  if (!texts.empty()) {
    platform::ShowTextBox(tool, texts,
                          status == 0 ? platform::BoxIcon::Information : platform::BoxIcon::Error);
  }
  return status;
}

}  // namespace tovik::tools
