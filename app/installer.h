// The installation procedure: the carried archive into the host's add-on
// folder, and a gadget into the host's list of enabled gadgets.
#pragma once

#include <cstdint>

#include "app/install_settings.h"
#include "app/user_interface.h"
#include "platform/resources.h"

namespace tovik {

inline constexpr uint16_t kArchiveResource = 151;

class Installer {
 public:
  Installer(const InstallSettings& settings, const platform::ResourceSource& resources,
            UserInterface& ui)
      : settings_(settings), resources_(resources), ui_(ui) {}

  // Extracts the archive resource below destinationRoot; for a gadget, asks
  // before overwriting its folder and enters it into the enabled list first.
  // True when the files were extracted. An I/O error (platform::FileError)
  // leaves it after the temporary file has been deleted.
  bool InstallFromResource(uint16_t resourceNumber);

 private:
  bool InstallFromTempFile(const std::string& temp, uint16_t resourceNumber);

  const InstallSettings& settings_;
  const platform::ResourceSource& resources_;
  UserInterface& ui_;
};

}  // namespace tovik
