// The resources of a loaded Windows module, as the installer reads its own.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/resources.h"

namespace tovik::platform {

// The resources of module (null: the running program), found, loaded and
// locked in place, unchecked (bundle/own_resources.h checks a program's
// file). The module stays loaded while the source lives.
std::unique_ptr<ResourceSource> OpenModuleResources(HMODULE module);

}  // namespace tovik::platform
