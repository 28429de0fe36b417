#include "platform/resources.h"

#include "platform/resource_bundle.h"

namespace tovik::platform {

std::unique_ptr<ResourceSource> OpenOwnResources() {
  // /proc/self/exe is the running program even when its file has been renamed
  // or replaced since it started.
  return OpenBundleFile("/proc/self/exe");
}

}  // namespace tovik::platform
