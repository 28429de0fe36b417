// The fixture of the tests of a journal found on the disk: journals written
// record by record, as ours or as someone else's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "package/install_journal.h"
#include "tests/package/extract_fixture.h"

namespace tovik::test {

namespace fs = std::filesystem;

// A journal's bytes, record by record, as an installation writes them.
class Bytes {
 public:
  Bytes() : bytes_("TOVIK-JOURNAL 1\n") {}
  Bytes& Record(char type, const std::vector<std::string>& fields) {
    bytes_.push_back(type);
    for (const std::string& f : fields) bytes_ += std::to_string(f.size()) + ":" + f;
    bytes_.push_back('\n');
    return *this;
  }
  Bytes& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

class JournalTrustTest : public JournalTest {
 protected:
  // A journal written as ours is: a new file of the user's alone.
  void WriteJournal(const std::string& bytes) {
    fs::remove_all(journal());
    platform::File file;
    ASSERT_TRUE(file.OpenCreateNew(JournalPath()));
    file.Write(bytes.data(), bytes.size());
    file.Close();
  }
  // A journal that begins as ours does.
  Bytes Ours() const { return Bytes().Record('R', {Destination()}); }
  std::string Outside(const std::string& name) const {
    return test::ProgramFolder(outside()) + "\\" + name;
  }
  // Everything a journal could make the recovery touch: the add-on folder,
  // the folder outside, the list. The journal itself is never read here: it
  // may be a FIFO, or 64 GiB.
  std::map<std::string, std::string> Victims() const {
    auto items = Snapshot(dest());
    for (const auto& [key, value] : Snapshot(outside())) items["outside/" + key] = value;
    items["list"] = fs::exists(list()) ? ReadBytes(list()) : "(none)";
    return items;
  }
  // What a refused journal must leave: everything as it was, the journal
  // (whatever it is) under its new name.
  void ExpectSetAside(JournalFault fault) {
    const auto before = Victims();
    const fs::file_type type = fs::symlink_status(journal()).type();
    JournalRecovery recovery = Recover(disk_);
    EXPECT_EQ(recovery.result, JournalRecovery::Result::SetAside);
    EXPECT_EQ(recovery.fault, fault);
    EXPECT_EQ(recovery.setAsideAs, test::ProgramFolder(temp_.path()) + "\\journal.refused");
    EXPECT_EQ(Victims(), before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(journal())));
    EXPECT_EQ(fs::symlink_status(temp_.path() / "journal.refused").type(), type);
  }
};

}  // namespace tovik::test
