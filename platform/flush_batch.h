// The files written since the last FolderTree::MakeDurable, on a platform
// that must make files durable one by one (Windows). Waiting for the disk at
// each file costs one round trip to the device per file; here the files are
// written first and the disk is waited for once, at MakeDurable, so that the
// device writes them in the background meanwhile.
//
// Where the system can write a file's data and entries without flushing the
// device's cache, each file is written so as soon as it is complete, and one
// full flush of the last such file on each volume flushes the cache for all
// of them: a full flush ends with a flush of the whole device. Where it cannot,
// the files are held open and each is flushed fully at MakeDurable; at most
// a bounded number are held at once (each open file costs the system memory
// and, under Wine, a descriptor of the process), so a larger installation is
// flushed in rounds of that many, each after its files were written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/file.h"

namespace tovik::platform {

// What the batch asks of the system, on handles of open files. A call that
// fails returns false and leaves its error where LastFileProblem() reads it.
class FlushCalls {
 public:
  virtual ~FlushCalls() = default;
  // Whether WriteOut exists on this system.
  virtual bool CanWriteOut() = 0;
  // Writes the file's data and entries to the device and waits for them,
  // without asking the device to empty its cache.
  [[nodiscard]] virtual bool WriteOut(intptr_t file) = 0;
  // Writes the file's data and entries and empties the device's cache.
  [[nodiscard]] virtual bool FullFlush(intptr_t file) = 0;
  // Which volume the file is on.
  [[nodiscard]] virtual bool VolumeOf(intptr_t file, uint64_t* volume) = 0;
  // A second handle of the file, which stays open after the file is closed;
  // -1 when none can be had.
  virtual intptr_t Keep(intptr_t file) = 0;
  virtual void LetGo(intptr_t kept) = 0;
};

class FlushBatch {
 public:
  // How many files the batch holds open at most.
  static constexpr size_t kMostHeld = 512;

  explicit FlushBatch(FlushCalls& calls, size_t mostHeld = kMostHeld)
      : calls_(calls), mostHeld_(mostHeld) {}
  ~FlushBatch();
  FlushBatch(const FlushBatch&) = delete;
  FlushBatch& operator=(const FlushBatch&) = delete;

  // Takes the file, written whole and still open, into the batch. False when
  // it could not be arranged: the file is not durable then.
  [[nodiscard]] bool Started(intptr_t file);
  // Makes every file taken since the last Settle durable. False when one
  // could not be made so, now or at a Release since.
  [[nodiscard]] bool Settle();
  // Flushes and lets go of every file held, before an item is removed or
  // replaced: a removed file that is still open keeps its name (and its
  // folder) until the last handle goes. A failure is told at the next Settle.
  void Release();

  // How many files are held open now.
  size_t held() const;

 private:
  struct Written {
    uint64_t volume;
    intptr_t kept;
  };
  bool FlushHeld();
  bool Fail();

  FlushCalls& calls_;
  size_t mostHeld_;
  mutable std::mutex mutex_;
  // Files whose data was written out: the last one on each volume.
  std::vector<Written> writtenOut_;
  // Files that are flushed fully at Settle.
  std::vector<intptr_t> held_;
  // The problem of a flush that failed since the last Settle.
  bool failed_ = false;
  FileProblem problem_ = FileProblem::Other;
};

}  // namespace tovik::platform
