/*
 * Joins the running program's resources with its own path for CheckedProgramResources; an empty,
 * unknown path is handed on without conversion.
 */
#include "bundle/own_resources.h"

#include "platform/file.h"
#include "platform/process.h"

namespace tovik::bundle {

std::unique_ptr<platform::ResourceSource> OpenOwnResources() {
  const std::string own = platform::OwnExecutablePath();
  return CheckedProgramResources(platform::OpenProgramResources(),
                                 own.empty() ? own : platform::ProgramPath(own));
}

}  // namespace tovik::bundle
