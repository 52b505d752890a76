// What Explorer, the Start menu and Task Manager show of the built programs: the icon and the
// version information, with the version CMakeLists.txt gives the code.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/agent_version.h"
#include "support/sim_process.h"

namespace orvane {
namespace {

// One value of the program's version information ("FileVersion", …); empty when missing.
std::wstring version_value(const std::filesystem::path& program, const wchar_t* name) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> info(size);
  if (!GetFileVersionInfoW(program.c_str(), 0, size, info.data())) return {};
  const std::wstring key = L"\\StringFileInfo\\040904B0\\" + std::wstring(name);
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return {};
  return static_cast<const wchar_t*>(value);
}

bool has_icon(const std::filesystem::path& program) {
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return false;
  const bool found =
      FindResourceW(module, L"IDI_ICON1", MAKEINTRESOURCEW(14)) /* RT_GROUP_ICON */ != nullptr;
  FreeLibrary(module);
  return found;
}

TEST(ProgramResources, BothProgramsCarryTheIconAndTheVersion) {
  const std::wstring version(AGENT_VERSION.begin(), AGENT_VERSION.end());
  for (const char* name : {"orvane-agent.exe", "orvane-agent.com"}) {
    const std::filesystem::path program = std::filesystem::path(ORVANE_BINARY_DIR) / name;
    SCOPED_TRACE(name);
    EXPECT_TRUE(has_icon(program));
    EXPECT_EQ(version_value(program, L"FileVersion"), version);
    EXPECT_EQ(version_value(program, L"ProductVersion"), version);
    EXPECT_EQ(version_value(program, L"ProductName"), L"Orvane Agent");
    EXPECT_EQ(version_value(program, L"OriginalFilename"),
              std::wstring(name, name + std::strlen(name)));
  }
}

}  // namespace
}  // namespace orvane
