// An installation that the user stops while its files are written undoes
// everything through its journal, at whichever item the stop comes, and is
// recorded as stopped, not as a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/installer.h"
#include "tests/app/installer_failure_fixture.h"

namespace tovik {
namespace {

using test::InstallFailureTest;
namespace fs = std::filesystem;

// Says stop at the item stopAt (counted from 1; 0: never), and keeps what it
// was told.
class StoppingProgress : public InstallProgress {
 public:
  explicit StoppingProgress(int stopAt) : stopAt_(stopAt) {}

  void Started(uint64_t files, uint64_t bytes) override {
    totalFiles = files;
    totalBytes = bytes;
  }
  bool Advanced(uint64_t files, uint64_t bytes) override {
    lastFiles = files;
    lastBytes = bytes;
    return ++items != stopAt_;
  }

  uint64_t totalFiles = 0, totalBytes = 0, lastFiles = 0, lastBytes = 0;
  int items = 0;

 private:
  int stopAt_;
};

class Outcomes : public InstallLog {
 public:
  void Record(const LogEvent& event) override {
    if (event.name() == "outcome") outcomes.push_back(event.fields());
  }
  std::vector<std::string> outcomes;
};

class InstallStopTest : public InstallFailureTest {
 protected:
  bool InstallStoppingAt(int stopAt, StoppingProgress* progress, Outcomes* log,
                         std::string* detail) {
    test::FakeProcesses processes;
    DialogFrontEnd ui(view, processes);
    Installer installer(settings, resources, ui, disk, log);
    *progress = StoppingProgress(stopAt);
    return installer.InstallFromResource(kArchiveResource, detail, progress);
  }
};

// Over a first installation and over an upgrade, a stop after each item in
// turn, the last included, leaves the host folder byte for byte as it was.
TEST_F(InstallStopTest, AStopAtAnyItemLeavesEverythingAsItWas) {
  resources.Add("BIN", 151, 1041, test::UpdateArchive());
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "over a recorded installation" : "over an unrecorded folder");
    olderRecord = older;
    PrepareHost();
    StoppingProgress counting(0);
    Outcomes log;
    std::string detail;
    ASSERT_TRUE(InstallStoppingAt(0, &counting, &log, &detail)) << detail;
    // The index's totals come before the first file: three files, 12 bytes.
    EXPECT_EQ(counting.totalFiles, 3u);
    EXPECT_EQ(counting.totalBytes, 12u);
    EXPECT_EQ(counting.lastFiles, 3u);
    EXPECT_EQ(counting.lastBytes, 12u);
    const int items = counting.items;
    ASSERT_EQ(items, 5);

    for (int k = 1; k <= items; ++k) {
      SCOPED_TRACE("stopped at item " + std::to_string(k));
      PrepareHost();
      const auto before = HostNow();
      StoppingProgress progress(k);
      Outcomes stopped;
      std::string why;
      EXPECT_FALSE(InstallStoppingAt(k, &progress, &stopped, &why));
      EXPECT_EQ(progress.items, k);
      EXPECT_EQ(HostNow(), before);
      EXPECT_TRUE(fs::is_empty(sandbox.tmp()));
      EXPECT_EQ(why, "");
      ASSERT_EQ(stopped.outcomes.size(), 1u);
      EXPECT_EQ(stopped.outcomes[0], R"(,"result":"not installed","reason":"stopped")");
    }
  }
}

}  // namespace
}  // namespace tovik
