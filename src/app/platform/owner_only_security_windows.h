#pragma once
// Windows only: the security attributes of a file that its owner alone may open (config.ini,
// the log, spool files: they hold credentials and the company's books).
#include <windows.h>
// These build on windows.h.
#include <aclapi.h>

#include <string>
#include <system_error>
#include <vector>

namespace orvane {

// A security descriptor whose DACL grants full access to the current user only and inherits
// nothing from the folder: config.ini holds credentials.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) throw_last("OpenProcessToken");
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const BOOL ok = GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!ok) throw_last("GetTokenInformation");
    PSID sid = user();

    const DWORD acl_size =
        sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    acl_.resize(acl_size);
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION)) throw_last("InitializeAcl");
    if (!AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid))
      throw_last("AddAccessAllowedAce");
    if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION))
      throw_last("InitializeSecurityDescriptor");
    if (!SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
      throw_last("SetSecurityDescriptorDacl");
    if (!SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      throw_last("SetSecurityDescriptorControl");
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  PACL acl() { return reinterpret_cast<PACL>(acl_.data()); }
  PSID user() { return reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid; }

 private:
  [[noreturn]] static void throw_last(const char* call) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            std::string("cannot build owner-only permissions: ") + call);
  }

  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace orvane
