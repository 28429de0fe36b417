// The resources of a loaded Windows module, as the installer reads its own.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/resources.h"

namespace tovik::platform {

// The resources of module (null: the running program), found, loaded and
// locked in place; an empty source when the module's check value ("BIN"
// 155) is missing or is not that of the archive and the descriptor it
// carries. The module stays loaded while the source lives.
std::unique_ptr<ResourceSource> OpenModuleResources(HMODULE module);

}  // namespace tovik::platform
