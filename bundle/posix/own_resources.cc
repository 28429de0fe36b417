#include "bundle/own_resources.h"

#include "bundle/resource_bundle.h"

namespace tovik::bundle {

std::unique_ptr<platform::ResourceSource> OpenOwnResources() {
  // /proc/self/exe is the running program even when its file has been renamed
  // or replaced since it started.
  return OpenBundleFile("/proc/self/exe");
}

}  // namespace tovik::bundle
