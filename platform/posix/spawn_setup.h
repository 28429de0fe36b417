// How the Linux build starts another program with posix_spawn: standard
// input and output from and to /dev/null, standard error to a descriptor of
// the caller's (or /dev/null too), no other descriptor of ours, a session of
// its own (so no controlling terminal), and the default signal mask and
// dispositions. ProcessStarter's desktop programs and RunProgram's helpers
// are started alike.
#pragma once

#include <spawn.h>

namespace tovik::platform {

class SpawnSetup {
 public:
  // errors: the descriptor that becomes the program's standard error; -1
  // for /dev/null.
  explicit SpawnSetup(int errors = -1);
  ~SpawnSetup();
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // False when the setup could not be made; nothing may be started with it.
  bool ready() const { return ready_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actionsMade_ = false, attributesMade_ = false, ready_ = false;
};

}  // namespace tovik::platform
