// The batch of files made durable together, against recorded system calls.
// (The order of an installation's writes and flushes: package/.)
#include "platform/flush_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/flush_calls.h"

namespace tovik {
namespace {

using platform::FlushBatch;
using test::RecordingFlushCalls;

int Count(const std::vector<std::string>& log, const std::string& prefix) {
  return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& entry) {
    return entry.rfind(prefix, 0) == 0;
  }));
}

// Without the write-out, the files are held open up to the bound and
// flushed in rounds, each round after its files were written; nothing stays
// open after the settle.
TEST(FlushBatch, WithoutWriteOutFilesAreHeldUpToTheBoundAndFlushedInRounds) {
  std::vector<std::string> log;
  RecordingFlushCalls calls(false, &log);
  FlushBatch batch(calls, 4);
  for (intptr_t file = 1; file <= 10; ++file) {
    ASSERT_TRUE(batch.Started(file));
    log.push_back("Started " + std::to_string(file));
    EXPECT_LE(batch.held(), 4u);
  }
  ASSERT_TRUE(batch.Settle());
  EXPECT_EQ(calls.fullFlushes(), 10);
  EXPECT_EQ(calls.open(), 0);
  EXPECT_EQ(batch.held(), 0u);
  // The first round's flushes come only once the bound is reached.
  auto first = std::find(log.begin(), log.end(), "FullFlush 1000001");
  EXPECT_EQ(first - log.begin(), 4);
}

// With it, one device flush for each volume: that of the last file written
// out there, once every file is written.
TEST(FlushBatch, WriteOutNeedsOneFullFlushForEachVolume) {
  std::vector<std::string> log;
  RecordingFlushCalls calls(true, &log);
  FlushBatch batch(calls);
  for (auto [file, volume] : {std::pair<intptr_t, uint64_t>{1, 7}, {2, 8}, {3, 7}, {4, 7}}) {
    calls.volume = volume;
    ASSERT_TRUE(batch.Started(file));
  }
  EXPECT_EQ(Count(log, "FullFlush"), 0);
  EXPECT_EQ(calls.open(), 2);
  ASSERT_TRUE(batch.Settle());
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"FullFlush 1000004", "FullFlush 1000002"}));
  EXPECT_EQ(calls.open(), 0);
  // A settle with nothing written since asks nothing of the disk.
  ASSERT_TRUE(batch.Settle());
  EXPECT_EQ(Count(log, "FullFlush"), 2);
}

// A file of which no second handle can be had is flushed fully at once, and
// is then made durable before its close.
TEST(FlushBatch, AFileThatCannotBeKeptIsFlushedAtOnce) {
  for (bool writeOut : {false, true}) {
    SCOPED_TRACE(writeOut ? "with write-out" : "without");
    std::vector<std::string> log;
    RecordingFlushCalls calls(writeOut, &log);
    calls.refuseKeep = true;
    FlushBatch batch(calls);
    ASSERT_TRUE(batch.Started(5));
    EXPECT_EQ(log.back(), "FullFlush 5");
    EXPECT_EQ(batch.held(), 0u);
  }
}

// A flush that fails where nobody can be told (before a removal) fails the
// next settle, with its problem, and only that one; one that fails in a
// round fails the file that started it.
TEST(FlushBatch, AFailedFlushIsToldOnce) {
  std::vector<std::string> log;
  RecordingFlushCalls calls(false, &log);
  calls.failFullFlushAt = 1;
  FlushBatch batch(calls, 2);
  ASSERT_TRUE(batch.Started(1));
  ASSERT_TRUE(batch.Started(2));
  batch.Release();
  EXPECT_EQ(calls.open(), 0);
  platform::SetLastFileProblem(platform::FileProblem::Other);
  EXPECT_FALSE(batch.Settle());
  EXPECT_EQ(platform::LastFileProblem(), platform::FileProblem::IoError);
  EXPECT_TRUE(batch.Settle());

  ASSERT_TRUE(batch.Started(3));
  ASSERT_TRUE(batch.Started(4));
  EXPECT_FALSE(batch.Started(5));
  EXPECT_EQ(calls.open(), 0);
  EXPECT_TRUE(batch.Settle());
}

}  // namespace
}  // namespace tovik
