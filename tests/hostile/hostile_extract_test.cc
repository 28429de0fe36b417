// The table of hostile archives (hostile_archives.h) run through tovik-pack:
// each unpacking ends as the table says, with one line when it fails, and
// nothing outside the destination changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "tests/hostile/hostile_archives.h"
#include "tests/hostile/tool_run.h"
#include "tests/package/pack_test_util.h"

namespace tovik::hostile {

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.label; }

namespace {

// Everything below root but the destination's own contents: the kind of each
// item, and a file's bytes or a link's target.
std::map<std::string, std::string> Outside(const fs::path& root, const fs::path& destination) {
  std::map<std::string, std::string> items;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string name = it->path().lexically_relative(root).string();
    if (it->path() == destination) {
      it.disable_recursion_pending();
      items[name] = "the destination";
    } else if (it->is_symlink()) {
      items[name] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      items[name] = "folder";
    } else if (it->is_regular_file()) {
      items[name] = "file " + test::ReadBytes(it->path());
    } else {
      items[name] = "other";
    }
  }
  return items;
}

class HostileArchive : public ::testing::TestWithParam<HostileCase> {
 protected:
  HostileArchive()
      : root_(temp_.path()),
        outside_(root_ / "outside"),
        destination_(root_ / "box" / "inner" / "destination"),
        archive_(scratch_.path() / "hostile.pack") {
    MakeOutside(outside_);
    fs::create_directories(destination_);
    test::WriteBytes(archive_, GetParam().archive);
    if (GetParam().plant) GetParam().plant(destination_, outside_);
  }

  test::TestFolder temp_{"hostile"};
  // The archive and the tool's output, away from what is compared.
  test::TestFolder scratch_{"hostile", "scratch"};
  fs::path root_;
  fs::path outside_;
  fs::path destination_;
  fs::path archive_;
};

TEST_P(HostileArchive, ExtractEndsAsTheTableSaysAndWritesNothingOutside) {
  const HostileCase& c = GetParam();
  std::map<std::string, std::string> before = Outside(root_, destination_);
  ToolEnd end = RunTool({TOVIK_PACK_TOOL, "extract", archive_.string(), destination_.string()},
                        scratch_.path());
  EXPECT_EQ(Outside(root_, destination_), before);

  ASSERT_TRUE(end.Exited()) << "hung: " << end.hung << ", signal " << end.signal;
  if (c.outcome == Outcome::Extracted) {
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.err, "");
    for (const std::string& item : c.landed) EXPECT_TRUE(fs::exists(destination_ / item)) << item;
  } else {
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.ErrorLines(), 1u) << end.err;
    EXPECT_EQ(end.err.rfind("tovik-pack: ", 0), 0u) << end.err;
    EXPECT_NE(end.err.find(c.message), std::string::npos) << end.err;
  }
  EXPECT_EQ(end.out, "");
}

TEST_P(HostileArchive, CheckFindsAProblemInEveryHostileArchive) {
  ToolEnd end = RunTool({TOVIK_PACK_TOOL, "check", archive_.string()}, scratch_.path());
  ASSERT_TRUE(end.Exited());
  EXPECT_EQ(end.status, GetParam().checkRefuses ? 1 : 0) << end.out << end.err;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileArchive, ::testing::ValuesIn(HostileArchives()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace tovik::hostile
