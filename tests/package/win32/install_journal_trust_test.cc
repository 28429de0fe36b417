// A journal on Windows that is not a file of the user's alone: a reparse
// point at its name, and a file whose access list lets everyone write it.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "package/install_journal.h"
#include "tests/package/journal_fixture.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::JournalTrustTest;
using test::ReadBytes;
using test::WriteBytes;

TEST_F(JournalTrustTest, AReparsePointAtTheJournalsNameIsSetAsideNotFollowed) {
  Prepare();
  WriteBytes(outside() / "journal", Ours().Record('N', {"G\\old.txt", ""}).str());
  std::error_code error;
  fs::create_symlink(outside() / "journal", journal(), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  ExpectSetAside(JournalFault::Link);
  EXPECT_EQ(ReadBytes(dest() / "G" / "old.txt"), "old");
}

// The journal that an installation begins lets no one else write it, and a
// journal whose list lets everyone write is refused.
TEST_F(JournalTrustTest, AJournalEveryoneMayWriteIsSetAside) {
  Prepare();
  WriteJournal(Ours().Record('N', {"G\\old.txt", ""}).str());
  PSID everyone = nullptr;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  ASSERT_TRUE(
      AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  EXPLICIT_ACCESSW grant{};
  grant.grfAccessPermissions = GENERIC_ALL;
  grant.grfAccessMode = GRANT_ACCESS;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  PACL acl = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &grant, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
  std::wstring path = journal().wstring();
  DWORD set = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, acl, nullptr);
  LocalFree(acl);
  FreeSid(everyone);
  if (set != ERROR_SUCCESS) GTEST_SKIP() << "access lists cannot be set here: " << set;
  ExpectSetAside(JournalFault::OthersMayWrite);
}

}  // namespace
}  // namespace tovik
