// config.ini's Windows side: the saved file's DACL grants the current user alone and inherits
// nothing from the folder (the file holds credentials); the replace leaves no temporary file.
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/configuration/config.h"
#include "support/environment.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

std::vector<unsigned char> current_user_sid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
  CloseHandle(token);
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return {bytes, bytes + GetLengthSid(sid)};
}

TEST(ConfigSaveWindows, ReplacesTheFileWithAnOwnerOnlyDaclAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const std::filesystem::path file = dir / "config.ini";
  test::write_file(file, "[agent]\r\nmaster_key = old\r\n");
  Config cfg = load_cfg(file);
  cfg.set("agent", "master_key", "new");
  save_cfg(cfg, file);
  EXPECT_EQ(load_cfg(file).get("agent", "master_key"), "new");
  EXPECT_EQ(test::files_besides_locks(dir.path()), 1u);

  if (test::under_wine())
    GTEST_SKIP() << "Wine keeps no security descriptor given to CreateFileW (it reports one made "
                    "from the file mode): the DACL holds on Windows itself only";
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the DACL inherits from the folder";
  ASSERT_NE(dacl, nullptr) << "no DACL: everyone has access";
  ASSERT_EQ(dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  std::vector<unsigned char> user = current_user_sid();
  EXPECT_TRUE(EqualSid(&allowed->SidStart, user.data())) << "the one entry is not the user's";
  LocalFree(descriptor);
}

}  // namespace
}  // namespace orvane
