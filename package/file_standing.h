// Whether a file that an earlier run left in the host folder (a journal, a
// record) may be taken as ours: nothing on the disk is trusted because we
// wrote it. One judge for every such file, so that each is held to the
// same checks in the same order.
#pragma once

#include <cstdint>

#include "platform/folder_tree.h"

namespace tovik {

enum class StandingFault {
  None,
  Link,            // a link stands at its name
  NotAFile,        // a folder, a FIFO, a device
  OtherOwner,      // another user owns it
  OthersMayWrite,  // another user may change it
  SeveralNames,    // it has a second name (a hard link) somewhere
  TooLarge,        // larger than largest, which no run of ours writes
};

// The first reason not to take the file that standing describes (as
// FolderTree::OpenAsIs found it); None when there is none.
inline StandingFault JudgeStanding(const platform::FolderTree::Standing& standing,
                                   uint64_t largest) {
  using K = platform::FolderTree::Kind;
  if (standing.kind == K::Link) return StandingFault::Link;
  if (standing.kind != K::File) return StandingFault::NotAFile;
  if (!standing.ownedByUser) return StandingFault::OtherOwner;
  if (standing.othersMayWrite) return StandingFault::OthersMayWrite;
  if (standing.names != 1) return StandingFault::SeveralNames;
  if (standing.size > largest) return StandingFault::TooLarge;
  return StandingFault::None;
}

}  // namespace tovik
