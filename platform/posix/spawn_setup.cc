/*
 * Prepares what posix_spawn needs in one chain of calls that stops at the first failure, which
 * leaves ready() false.
 */
#include "platform/posix/spawn_setup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tovik::platform {

SpawnSetup::SpawnSetup(int errors) {
  actionsMade_ = posix_spawn_file_actions_init(&actions_) == 0;
  attributesMade_ = posix_spawnattr_init(&attributes_) == 0;
  // An ignored signal stays ignored across exec, as SIGXFSZ would after IgnoreFileSizeLimitSignal,
  // so all are reset.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // File actions run in the order added: /dev/null must be on 0 before it is copied, and closing
  // from 3 up comes last, since errors may lie there.
  ready_ = actionsMade_ && attributesMade_ &&
           posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDWR, 0) == 0 &&
           posix_spawn_file_actions_adddup2(&actions_, STDIN_FILENO, STDOUT_FILENO) == 0 &&
           posix_spawn_file_actions_adddup2(&actions_, errors >= 0 ? errors : STDIN_FILENO,
                                            STDERR_FILENO) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0 &&
           posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                      POSIX_SPAWN_SETSIGDEF) == 0 &&
           posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attributes_, &all) == 0;
}

SpawnSetup::~SpawnSetup() {
  // Only an object whose init succeeded may be destroyed.
  if (attributesMade_) posix_spawnattr_destroy(&attributes_);
  if (actionsMade_) posix_spawn_file_actions_destroy(&actions_);
}

}  // namespace tovik::platform
