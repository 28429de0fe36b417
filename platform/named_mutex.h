// Named mutexes shared between the processes of one user. On Linux: flock on
// <name>.lock in a folder that follows from the user's identity alone, never
// from environment variables, so that processes started with any environment
// (su, sudo -u, cron, another TMPDIR) meet in it: the user's runtime folder
// /run/user/<uid> when it is a real folder of the user that no one else may
// write into, else <home>/.cache/TOVIK, the home folder from the password
// database, made 0700 and checked the same way at every step. The file is
// opened without following links, close-on-exec; the kernel frees the lock
// when its holder dies (the folder: platform/posix/named_mutex_folder.h). On
// Windows: CreateMutexA and WaitForSingleObject; "already existed" is
// ERROR_ALREADY_EXISTS, and the system frees the mutex of a holder that ends.
#pragma once

#include <memory>
#include <string>

#include "platform/folder_lock.h"

namespace tovik::platform {

enum class WaitResult { Signalled, Abandoned, TimedOut, Failed };

class NamedMutex {
 public:
  virtual ~NamedMutex() = default;  // gives the mutex up
  // Waits up to milliseconds for ownership.
  [[nodiscard]] virtual WaitResult Wait(int milliseconds) = 0;
  // Gives ownership up at once (also done by the destructor).
  virtual void Release() = 0;
};

// Creates or opens the mutex, asking for ownership. alreadyExisted is set when
// another process had it (and so this one does not own it yet). Null when the
// mutex cannot be made: no folder fit for it, or something other than the
// user's own file in its place. Then nothing can tell whether another process
// holds it, and a caller must not go on as if none did.
std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name, bool* alreadyExisted);

// Makes named mutexes and folder locks, so that a program's users can be
// given ones that live in memory alone and meet no other process.
class MutexFactory {
 public:
  virtual ~MutexFactory() = default;
  // As CreateNamedMutex.
  virtual std::unique_ptr<NamedMutex> Create(const std::string& name, bool* alreadyExisted) = 0;
  // As LockFolder (platform/folder_lock.h).
  virtual std::unique_ptr<FolderLock> LockFolder(const std::string& folder, const std::string& name,
                                                 FolderLockResult* result) = 0;
};

// The mutexes that every process of the user shares, and the locks in the
// folders themselves.
class SystemMutexes : public MutexFactory {
 public:
  std::unique_ptr<NamedMutex> Create(const std::string& name, bool* alreadyExisted) override {
    return CreateNamedMutex(name, alreadyExisted);
  }
  std::unique_ptr<FolderLock> LockFolder(const std::string& folder, const std::string& name,
                                         FolderLockResult* result) override {
    return platform::LockFolder(folder, name, result);
  }
};

}  // namespace tovik::platform
