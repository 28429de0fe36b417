/*
 * Builds what() as path, colon, cause, while keeping each part separately for callers.
 */
#include "platform/file.h"

namespace tovik::platform {

FileError::FileError(const std::string& path, const std::string& cause, FileProblem problem)
    : std::runtime_error(path + ": " + cause), path_(path), cause_(cause), problem_(problem) {}

}  // namespace tovik::platform
