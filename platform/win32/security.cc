#include "platform/win32/security.h"

#include <aclapi.h>

#include <memory>

namespace tovik::platform::win32 {
namespace {

// The rights that let a holder change a file or its place, not only read it.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                               FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER |
                               GENERIC_WRITE | GENERIC_ALL;

// One piece of the process token's information, as the system hands it out.
std::vector<unsigned char> TokenInfo(TOKEN_INFORMATION_CLASS what) {
  HANDLE token = nullptr;
  std::vector<unsigned char> info;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return info;
  DWORD size = 0;
  (void)GetTokenInformation(token, what, nullptr, 0, &size);
  if (size > 0) {
    info.resize(size);
    if (!GetTokenInformation(token, what, info.data(), size, &size)) info.clear();
  }
  CloseHandle(token);
  return info;
}

// The identities trusted with a file of the user's: the user, the owner the
// token gives new objects, the system and the administrators. The system
// and the administrators can take any file whatever its list says, so
// trusting them costs nothing.
class Trusted {
 public:
  Trusted() : user_(TokenInfo(TokenUser)), owner_(TokenInfo(TokenOwner)) {
    DWORD size = sizeof system_;
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_, &size)) system_[0] = 0;
    size = sizeof admins_;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins_, &size)) admins_[0] = 0;
    size = sizeof ownerRights_;
    if (!CreateWellKnownSid(WinCreatorOwnerRightsSid, nullptr, ownerRights_, &size)) {
      ownerRights_[0] = 0;
    }
  }
  [[nodiscard]] PSID user() const {
    return user_.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid;
  }
  [[nodiscard]] PSID defaultOwner() const {
    return owner_.empty() ? nullptr : reinterpret_cast<const TOKEN_OWNER*>(owner_.data())->Owner;
  }
  [[nodiscard]] PSID system() const { return Sid(system_); }
  [[nodiscard]] PSID admins() const { return Sid(admins_); }
  [[nodiscard]] bool IsUser(PSID sid) const {
    return (user() != nullptr && EqualSid(sid, user())) ||
           (defaultOwner() != nullptr && EqualSid(sid, defaultOwner()));
  }
  [[nodiscard]] bool Trusts(PSID sid) const {
    return IsUser(sid) || Is(sid, system_) || Is(sid, admins_) || Is(sid, ownerRights_);
  }

 private:
  static PSID Sid(const unsigned char* bytes) {
    return bytes[0] == 0 ? nullptr : const_cast<unsigned char*>(bytes);
  }
  static bool Is(PSID sid, const unsigned char* bytes) {
    return bytes[0] != 0 && EqualSid(sid, const_cast<unsigned char*>(bytes));
  }
  std::vector<unsigned char> user_;
  std::vector<unsigned char> owner_;
  unsigned char system_[SECURITY_MAX_SID_SIZE] = {};
  unsigned char admins_[SECURITY_MAX_SID_SIZE] = {};
  unsigned char ownerRights_[SECURITY_MAX_SID_SIZE] = {};
};

}  // namespace

PrivateFileSecurity::PrivateFileSecurity() {
  Trusted trusted;
  PSID sids[] = {trusted.user(), trusted.system(), trusted.admins()};
  if (sids[0] == nullptr) return;
  DWORD size = sizeof(ACL);
  for (PSID sid : sids) {
    if (sid != nullptr) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  }
  acl_.resize(size);
  auto* acl = reinterpret_cast<ACL*>(acl_.data());
  if (!InitializeAcl(acl, size, ACL_REVISION)) return;
  for (PSID sid : sids) {
    if (sid != nullptr && !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid)) return;
  }
  if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return;
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
  ready_ = true;
}

bool ReadFileTrust(HANDLE file, bool* owned, bool* othersMayWrite) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  std::unique_ptr<void, decltype(&LocalFree)> hold(descriptor, &LocalFree);
  Trusted trusted;
  *owned = owner != nullptr && trusted.IsUser(owner);
  // No list at all lets everyone do everything. Denials are not weighed: a
  // grant to someone else counts even where a denial before it would win, so
  // a list is never taken for safer than it is.
  *othersMayWrite = dacl == nullptr;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount && !*othersMayWrite; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) {
      *othersMayWrite = true;
      break;
    }
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // An entry only for what is created inside does not apply to the file.
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
        header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
      continue;
    }
    // Both kinds of grant keep the mask and the identity at the same places.
    const auto* grant = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = const_cast<DWORD*>(&grant->SidStart);
    if ((grant->Mask & kWriteRights) != 0 && !trusted.Trusts(sid)) *othersMayWrite = true;
  }
  return true;
}

}  // namespace tovik::platform::win32
