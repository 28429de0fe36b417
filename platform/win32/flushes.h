// The process's files that wait to be made durable (see FlushBatch): taken in
// at File::StartFlush, made durable at FolderTree::MakeDurable, whichever
// tree that is, and let go of before anything is removed or replaced.
// Internal to platform/win32.
#pragma once

#include "platform/flush_batch.h"

namespace tovik::platform::win32 {

FlushBatch& Flushes();

}  // namespace tovik::platform::win32
