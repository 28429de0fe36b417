// Who owns a file and who else may change it, in the terms of Windows'
// security descriptors; and the descriptor of a file that is the user's
// alone. Internal to platform/win32.
#pragma once

#include <windows.h>

#include <vector>

namespace tovik::platform::win32 {

// The security of a new file that only the user (with the system and the
// administrators, who may take any file anyway) may open: a protected access
// list, so that nothing is inherited from a folder that others may write.
class PrivateFileSecurity {
 public:
  PrivateFileSecurity();
  // Null when the user's identity cannot be read: the file then gets the
  // folder's inherited access list, which the checks of a reader still judge.
  SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  bool ready_ = false;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

// Reads the owner and the access list of the open file: *owned when its
// owner is the user this process runs as (or the owner the user's token
// gives new files: the administrators' group for an elevated one),
// *othersMayWrite when the list lets anyone else write, rename or delete it,
// or change its security. False when they cannot be read.
bool ReadFileTrust(HANDLE file, bool* owned, bool* othersMayWrite);

}  // namespace tovik::platform::win32
