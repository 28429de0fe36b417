// The environment of this process, for the tests that must steer what the
// platform reads from it (TMPDIR and XDG_CONFIG_HOME on Linux, TMP on Windows).
#pragma once

#include <optional>
#include <string>

namespace tovik::platform {

// The variable's value; nullopt when it is not set. On Linux the bytes as
// they are; on Windows a local text, what the code page lacks escaped (see
// Utf8ToLocalEscaped), as the Windows layer's paths are.
std::optional<std::string> GetEnvironmentValue(const std::string& name);
// Sets the variable, or with nullopt removes it, where both the C library and
// the system's own calls read it.
void SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value);

}  // namespace tovik::platform
