// Whether other users of the PC may read a file: config.ini as the agent saves it is the user's
// alone; the same file opened to everyone is told.
#include "app/platform/platform_files.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#else
#include <sys/stat.h>
#endif

#include "support/temp_dir.h"

namespace orvane {
namespace {

// Grants everyone reading the file, beside what it grants already.
void open_to_everyone(const std::filesystem::path& file) {
#ifdef _WIN32
  PACL old_dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &old_dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPLICIT_ACCESSW everyone{};
  everyone.grfAccessPermissions = GENERIC_READ;
  everyone.grfAccessMode = GRANT_ACCESS;
  everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  everyone.Trustee.ptstrName = const_cast<wchar_t*>(L"EVERYONE");
  PACL new_dacl = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &everyone, old_dacl, &new_dacl), static_cast<DWORD>(ERROR_SUCCESS));
  const DWORD set =
      SetNamedSecurityInfoW(const_cast<wchar_t*>(file.c_str()), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION, nullptr, nullptr, new_dacl, nullptr);
  LocalFree(new_dacl);
  LocalFree(descriptor);
  ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
#else
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
#endif
}

TEST(OthersMayRead, ConfigAsSavedIsTheUsersAloneAndAFileOpenToEveryoneIsTold) {
  test::TempDir dir;
  const std::filesystem::path file = dir / "config.ini";
  replace_file_atomically(file, "[agent]\nmaster_key = secret\n");
  EXPECT_FALSE(others_may_read(file));

  open_to_everyone(file);
  EXPECT_TRUE(others_may_read(file));
  EXPECT_FALSE(others_may_read(dir / "missing.ini")) << "a missing file is nobody's to read";
}

}  // namespace
}  // namespace orvane
