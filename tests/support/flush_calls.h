// The system's side of a FlushBatch for tests: records what the batch asks
// for, in one log with whatever else the test writes there, so that the
// order of writes and flushes can be read on any platform.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/flush_batch.h"

namespace tovik::test {

class RecordingFlushCalls final : public platform::FlushCalls {
 public:
  RecordingFlushCalls(bool canWriteOut, std::vector<std::string>* log)
      : canWriteOut_(canWriteOut), log_(log) {}

  // The volume of the files whose handles follow; a full flush fails from
  // its failFullFlushAt-th call (counting from 1; 0 never); no second handle
  // is given while refuseKeep is set.
  uint64_t volume = 1;
  int failFullFlushAt = 0;
  bool refuseKeep = false;

  int fullFlushes() const { return fullFlushes_; }
  int open() const { return static_cast<int>(volumes_.size()); }

  bool CanWriteOut() override { return canWriteOut_; }
  bool WriteOut(intptr_t file) override {
    log_->push_back("WriteOut " + std::to_string(file));
    return true;
  }
  bool FullFlush(intptr_t file) override {
    log_->push_back("FullFlush " + std::to_string(file));
    if (failFullFlushAt != 0 && ++fullFlushes_ >= failFullFlushAt) {
      platform::SetLastFileProblem(platform::FileProblem::IoError);
      return false;
    }
    if (failFullFlushAt == 0) ++fullFlushes_;
    return true;
  }
  bool VolumeOf(intptr_t file, uint64_t* volume) override {
    auto it = volumes_.find(file);
    *volume = it == volumes_.end() ? this->volume : it->second;
    return true;
  }
  // A kept handle is the file's own number plus 1,000,000, so the log tells
  // which file it flushes.
  intptr_t Keep(intptr_t file) override {
    if (refuseKeep) return -1;
    intptr_t kept = file + 1000000;
    volumes_[kept] = volume;
    return kept;
  }
  void LetGo(intptr_t kept) override { volumes_.erase(kept); }

 private:
  bool canWriteOut_;
  std::vector<std::string>* log_;
  int fullFlushes_ = 0;
  std::map<intptr_t, uint64_t> volumes_;  // the kept handles that are open
};

}  // namespace tovik::test
