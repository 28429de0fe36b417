// How many full flushes an installation of many files costs on a platform
// that makes files durable one by one, and that every one of them comes
// before the journal's done mark. The disk is the real one; its files' flushes
// go through a batch whose system calls are recorded (Linux itself syncs
// once), so the order is read from one log on any machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "package/install_journal.h"
#include "platform/flush_batch.h"
#include "tests/package/archive_builder.h"
#include "tests/package/extract_fixture.h"
#include "tests/support/failing_disk.h"
#include "tests/support/flush_calls.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::JournalTest;

constexpr int kFiles = 10000;

std::string Archive() {
  test::ArchiveBuilder builder;
  builder.Folder("G");
  for (int folder = 0; folder < 100; ++folder) {
    std::string name = "G\\d" + std::to_string(folder);
    builder.Folder(name);
    for (int file = 0; file < kFiles / 100; ++file) {
      size_t size = 1024 + static_cast<size_t>((folder * 131 + file * 71) % 3073);
      builder.File(name + "\\f" + std::to_string(file) + ".bin", std::string(size, 'x'));
    }
  }
  return builder.Build();
}

std::vector<size_t> Where(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<size_t> at;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].rfind(prefix, 0) == 0) at.push_back(i);
  }
  return at;
}

TEST_F(JournalTest, TenThousandFilesNeedOneFullFlushWhereFilesCanBeWrittenOut) {
  ASSERT_TRUE(Read(Archive()));
  for (bool writeOut : {true, false}) {
    SCOPED_TRACE(writeOut ? "with write-out" : "without");
    fs::remove_all(dest());
    fs::create_directories(dest());
    std::vector<std::string> log;
    test::RecordingFlushCalls calls(writeOut, &log);
    platform::FlushBatch batch(calls);
    test::FailingDisk disk;
    intptr_t next = 0;
    disk.onCall = [&](const std::string& call) {
      log.push_back(call);
      if (call == "StartFlush") {
        EXPECT_TRUE(batch.Started(++next));
      } else if (call == "MakeDurable") {
        EXPECT_TRUE(batch.Settle());
      }
    };
    {
      InstallJournal journal(disk);
      ASSERT_TRUE(journal.Begin(JournalPath(), Destination()));
      ASSERT_TRUE(archive_.ExtractAll(disk, Destination(), &journal, nullptr));
      journal.Commit();
    }
    ASSERT_EQ(next, kFiles);
    std::vector<size_t> full = Where(log, "FullFlush");
    std::vector<size_t> started = Where(log, "StartFlush");
    std::vector<size_t> durable = Where(log, "MakeDurable");
    // The journal's own marks: its root, and the done mark last.
    std::vector<size_t> marks;
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i] == "Flush") marks.push_back(i);
    }
    ASSERT_EQ(marks.size(), 2u);
    ASSERT_EQ(durable.size(), 1u);
    EXPECT_LT(durable[0], marks[1]);
    if (writeOut) {
      ASSERT_EQ(full.size(), 1u);
      EXPECT_EQ(Where(log, "WriteOut").size(), static_cast<size_t>(kFiles));
      EXPECT_GT(full[0], started.back());
    } else {
      ASSERT_EQ(full.size(), static_cast<size_t>(kFiles));
      // Flushed in rounds of the batch's bound, each after its files were
      // written: none before the first round was written.
      EXPECT_GT(full.front(), started[platform::FlushBatch::kMostHeld - 1]);
      size_t last = kFiles % platform::FlushBatch::kMostHeld;
      EXPECT_GT(full[kFiles - last], started.back());
    }
    EXPECT_GT(full.front(), started.front());
    EXPECT_LT(full.back(), marks[1]);
    EXPECT_EQ(calls.open(), 0);
  }
}

}  // namespace
}  // namespace tovik
