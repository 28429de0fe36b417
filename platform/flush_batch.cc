#include "platform/flush_batch.h"

namespace tovik::platform {

FlushBatch::~FlushBatch() {
  for (const Written& written : writtenOut_) calls_.LetGo(written.kept);
  for (intptr_t kept : held_) calls_.LetGo(kept);
}

bool FlushBatch::Started(intptr_t file) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t volume = 0;
  if (calls_.CanWriteOut() && calls_.VolumeOf(file, &volume) && calls_.WriteOut(file)) {
    intptr_t kept = calls_.Keep(file);
    // Without a handle to flush later, the flush of this file now does the
    // device's part for every file written out on its volume so far.
    if (kept == -1) return calls_.FullFlush(file);
    for (Written& written : writtenOut_) {
      if (written.volume == volume) {
        calls_.LetGo(written.kept);
        written.kept = kept;
        return true;
      }
    }
    writtenOut_.push_back({volume, kept});
    return true;
  }
  // A file system that cannot write data alone (one other than NTFS) is
  // flushed fully; so is every file on a system without the call.
  if (held_.size() >= mostHeld_ && !FlushHeld()) {
    // Told now, through this file's failure.
    failed_ = false;
    return false;
  }
  intptr_t kept = calls_.Keep(file);
  if (kept == -1) return calls_.FullFlush(file);
  held_.push_back(kept);
  return true;
}

bool FlushBatch::FlushHeld() {
  bool flushed = true;
  // The files written out come last: their device flush then follows every
  // other write, and the entries of all files are in the file system's log.
  for (intptr_t kept : held_) {
    if (flushed && !calls_.FullFlush(kept)) flushed = Fail();
    calls_.LetGo(kept);
  }
  held_.clear();
  for (const Written& written : writtenOut_) {
    if (flushed && !calls_.FullFlush(written.kept)) flushed = Fail();
    calls_.LetGo(written.kept);
  }
  writtenOut_.clear();
  return flushed;
}

bool FlushBatch::Fail() {
  if (!failed_) problem_ = LastFileProblem();
  failed_ = true;
  return false;
}

bool FlushBatch::Settle() {
  std::lock_guard<std::mutex> lock(mutex_);
  bool flushed = FlushHeld();
  if (!failed_) return flushed;
  failed_ = false;
  SetLastFileProblem(problem_);
  return false;
}

void FlushBatch::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  (void)FlushHeld();
}

size_t FlushBatch::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_.size() + writtenOut_.size();
}

}  // namespace tovik::platform
