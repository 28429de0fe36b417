// New GUIDs, as the add-on's descriptor and the registry write them.
#pragma once

#include <string>

namespace tovik::platform {

// A new random GUID (version 4) in registry form, upper-case:
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewGuid();

}  // namespace tovik::platform
