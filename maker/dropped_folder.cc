#include "maker/dropped_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/fs_path.h"

namespace tovik::maker {

namespace fs = std::filesystem;

bool DroppedFolderRequest(const std::string& folder, const std::string& self,
                          InstallerRequest* request, std::string* error) {
  if (self.empty()) {
    *error = "the bare installer cannot be found: this program's own path is unknown";
    return false;
  }
  if (folder.empty()) {
    *error = "an empty name is no folder; drop the add-on's folder on tovik-mkinstaller";
    return false;
  }
  std::error_code ec;
  fs::path path = fs::absolute(platform::FsPath(folder), ec).lexically_normal();
  if (ec) path = platform::FsPath(folder).lexically_normal();
  // "C:\add-ons\Clock\" names the folder Clock; a drive's root keeps no name.
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  if (!fs::is_directory(path, ec)) {
    *error = folder + ": not a folder; drop the add-on's folder on tovik-mkinstaller";
    return false;
  }
  if (!path.has_filename()) {
    *error = folder + ": a drive's root is no add-on folder; drop the add-on's own folder";
    return false;
  }
  const fs::path parent = path.parent_path();
  const std::string name = platform::NativeOf(path.filename());
  *request = InstallerRequest{};
  request->source = platform::NativeOf(path);
  request->output = platform::NativeOf(parent / platform::FsPath(name + "-setup.exe"));
  request->stub = platform::NativeOf(platform::FsPath(self).parent_path() / kWindowsStubName);
  // Whatever lies there under the name is the author's descriptor: one that
  // is not a readable file is MakeInstaller's error, never a silent title.
  const fs::path descriptor = parent / "descriptor.xml";
  if (fs::exists(fs::symlink_status(descriptor, ec))) {
    request->descriptor = platform::NativeOf(descriptor);
  } else {
    request->title = name;
  }
  return true;
}

}  // namespace tovik::maker
