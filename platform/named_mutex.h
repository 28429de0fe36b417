// Named mutexes shared between the processes of one user. On Linux: flock on
// <name>.lock in $XDG_RUNTIME_DIR (else a per-user file in the temp folder),
// opened close-on-exec; the kernel frees it when its holder dies.
#pragma once

#include <memory>
#include <string>

namespace tovik::platform {

enum class WaitResult { Signalled, Abandoned, TimedOut, Failed };

class NamedMutex {
 public:
  virtual ~NamedMutex() = default;  // gives the mutex up
  // Waits up to milliseconds for ownership.
  virtual WaitResult Wait(int milliseconds) = 0;
  // Gives ownership up at once (also done by the destructor).
  virtual void Release() = 0;
};

// Creates or opens the mutex, asking for ownership. alreadyExisted is set when
// another process had it (and so this one does not own it yet). Null only when
// the mutex cannot be made at all.
std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name, bool* alreadyExisted);

}  // namespace tovik::platform
