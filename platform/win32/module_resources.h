// The resources of a loaded Windows module, as the installer reads its own.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/resources.h"

namespace tovik::platform {

// The resources of module (null: the running program), found, loaded and
// locked in place, once its file at path (a program path) has passed its
// check (platform/resource_check.h). When the check fails, or the check value
// is missing, the source gives the module's strings and nothing else, and
// ContentsIntact is false. The module stays loaded while the source lives.
std::unique_ptr<ResourceSource> OpenModuleResources(HMODULE module, const std::string& path);

}  // namespace tovik::platform
