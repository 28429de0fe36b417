// The running program's own resources, as the installer reads them: checked
// against what was stamped (bundle/resource_check.h), and with the settings
// that the installer's resources carry.
#pragma once

#include <memory>
#include <string>

#include "platform/resources.h"

namespace tovik::bundle {

// The running program's own resources: on Linux the bundle at the end of its
// file, an empty source when it carries none or the bundle is damaged; on
// Windows its PE resources, once its file has passed its check value.
std::unique_ptr<platform::ResourceSource> OpenOwnResources();

// The resources of a Windows program, from the source of its PE resources as
// the system finds them, once its file at path (a program path) has passed its
// check value. When the check fails, or the value is missing, the source gives
// the program's strings and nothing else, and ContentsIntact is false. The
// setting "downloadPageAddress" is the string that the resource script and
// tovik-mkinstaller place after the installer's texts.
std::unique_ptr<platform::ResourceSource> CheckedProgramResources(
    std::unique_ptr<platform::ResourceSource> program, const std::string& path);

}  // namespace tovik::bundle
