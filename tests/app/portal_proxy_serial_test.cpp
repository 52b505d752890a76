// The portal through a proxy, Tally never: the real `orvane-agent --once` against the simulators,
// with the portal on a host name that only the proxy knows ("portal.test"), so that a request
// that went around the proxy fails. The proxy comes from the *_proxy environment variables
// everywhere, and on Windows also from the user's Windows proxy settings (set by hand, or a PAC
// script).
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/environment.h"
#include "support/file_io.h"
#include "support/loopback_proxy.h"
#include "support/sync_sims.h"

namespace orvane {
namespace {

constexpr const char* kCompany = "Acme Traders";

#ifdef _WIN32
// The user's Windows proxy settings (what Internet Options and Settings → Proxy write), set for
// one test and put back as they were.
class WindowsProxySettings {
 public:
  // Bits that can be combined; the constructor adds bit 1 itself, so PROXY is written as 3 and
  // SCRIPT as 5.
  static constexpr DWORD PROXY = 2, SCRIPT = 4;  // flags of the settings' record

  // Keeps the user's present record in saved_ before writing its own, since the destructor can
  // only put back what was read here. An unused proxy or script is passed as an empty string.
  WindowsProxySettings(DWORD flags, const std::string& proxy, const std::string& script) {
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                    nullptr);
    DWORD size = 0;
    // Asked without a buffer, the registry tells only the size; the second call fetches the bytes.
    // When the value doesn't exist, saved_ stays empty.
    if (RegQueryValueExW(key_, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      saved_.emplace(size);
      RegQueryValueExW(key_, kValue, nullptr, nullptr, saved_->data(), &size);
    }
    std::vector<BYTE> record;
    // Numbers are stored low byte first, whatever the host's order: 0x46 becomes 46 00 00 00.
    const auto dword = [&](DWORD value) {
      for (int i = 0; i < 4; ++i) record.push_back(static_cast<BYTE>(value >> (8 * i)));
    };
    // A text is its length in bytes and then the bytes, with no terminator, so an empty one still
    // takes four zero bytes and the fields after it keep their place.
    const auto text = [&](const std::string& value) {
      dword(static_cast<DWORD>(value.size()));
      record.insert(record.end(), value.begin(), value.end());
    };
    dword(0x46);  // the record's version
    dword(1);     // how often it was changed
    dword(flags | 1);
    text(proxy);
    text("");  // nothing bypasses the proxy
    text(script);
    // The record ends in 32 zero bytes, which resize fills in.
    record.resize(record.size() + 32);
    set(record);
  }
  // A value that wasn't there before is deleted, not left behind as an empty record.
  ~WindowsProxySettings() {
    if (saved_)
      set(*saved_);
    else
      RegDeleteValueW(key_, kValue);
    RegCloseKey(key_);
  }

 private:
  void set(const std::vector<BYTE>& record) {
    RegSetValueExW(key_, kValue, 0, REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
  }
  static constexpr const wchar_t* kKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr const wchar_t* kValue = L"DefaultConnectionSettings";
  HKEY key_ = nullptr;
  std::optional<std::vector<BYTE>> saved_;
};
#endif

enum class ProxyFrom { environment, windows_by_hand, windows_script };

// The name becomes the end of the test's name, where googletest accepts only letters, digits and
// underscores.
struct ProxyCase {
  const char* name;
  ProxyFrom from;
};

// googletest finds this by its name and the argument's type, and prints the case by it instead of
// as raw bytes.
void PrintTo(const ProxyCase& c, std::ostream* out) {
  *out << c.name;
}

class PortalProxy : public ::testing::TestWithParam<ProxyCase> {
 protected:
  void SetUp() override {
    sims.add_company(kCompany, 101);
    sims.write_config();
    // The port is the simulator's real one; only the host name has to be resolved by the proxy.
    sims.set_option("server_url", "http://portal.test:" + std::to_string(sims.portal().port()) +
                                      "/orvane/api/ingest.php");
  }

  // The 40 vouchers are the number the test expects to find in the portal after the run.
  test::SyncSims sims{{"--companies", "1", "--vouchers", "40"}};
  test::LoopbackProxy proxy;
};

// Sets up one proxy source, runs the agent once, then checks three witnesses: the portal's
// vouchers, the request lines the proxy saw, and the agent's log.
TEST_P(PortalProxy, ThePortalGoesThroughTheProxyAndTallyDirect) {
  const ProxyCase& c = GetParam();
  std::vector<std::string> env = {"APPDATA=" + sims.appdata().string()};
  // The source in the words the log line uses, compared literally below.
  std::string found;
#ifdef _WIN32
  // Declared outside the switch so that the settings last through the agent's run and are put back
  // when the test ends, also on a failed assertion or a skip.
  std::optional<WindowsProxySettings> settings;
#endif
  switch (c.from) {
    case ProxyFrom::environment:
      env.push_back("http_proxy=http://" + proxy.address());
      found = "environment variable http_proxy";
      break;
    case ProxyFrom::windows_by_hand:
    case ProxyFrom::windows_script:
#ifdef _WIN32
      if (c.from == ProxyFrom::windows_by_hand) {
        settings.emplace(WindowsProxySettings::PROXY, proxy.address(), "");
        found = "Windows proxy settings";
      } else {
        const std::string script = "http://" + proxy.address() + "/proxy.pac";
        settings.emplace(WindowsProxySettings::SCRIPT, "", script);
        found = "Windows proxy settings, script " + script;
      }
      break;
#else
      GTEST_SKIP() << "Windows proxy settings exist on Windows only";
#endif
  }

  const test::RunResult run =
      test::run_program(test::built_program("orvane-agent"), {"--once"}, env, 120);
#ifdef _WIN32
  // At most one request means the proxy saw no more than the fetch of the script itself. A run
  // that failed after further requests still counts as a failure.
  if (c.from == ProxyFrom::windows_script && run.exit_code != 0 && proxy.requests().size() <= 1 &&
      test::under_wine())
    GTEST_SKIP() << "Wine's WinHTTP did not run the PAC script (it asked for it "
                 << proxy.requests().size() << " time(s)); this holds on Windows itself only";
#endif
  ASSERT_EQ(run.exit_code, 0) << run.err << sims.log_text();
  EXPECT_EQ(sims.portal_vouchers(kCompany).size(), 40u);

  const std::string portal = "http://portal.test:" + std::to_string(sims.portal().port());
  // Tally is recognised by its port alone, whichever host name the request used.
  const std::string tally = ":" + std::to_string(sims.tally().port());
  int to_portal = 0;
  for (const std::string& line : proxy.requests()) {
    EXPECT_EQ(line.find(tally), std::string::npos) << "Tally went through the proxy: " << line;
    if (line.find(" " + portal + "/orvane/api/") != std::string::npos) ++to_portal;
  }
  EXPECT_GE(to_portal, 3) << "registry discover and list, and the uploads";

  const std::string log = sims.log_text();
  const std::string told =
      "[INFO] Portal connection through proxy http://" + proxy.address() + " (" + found + ")";
  const std::size_t at = log.find(told);
  EXPECT_NE(at, std::string::npos) << log;
  // If the line was never found, at + 1 wraps round to 0 and this search finds nothing either, so
  // only the check above fails.
  EXPECT_EQ(log.find(told, at + 1), std::string::npos) << "told more than once:\n" << log;
}

INSTANTIATE_TEST_SUITE_P(From, PortalProxy,
                         ::testing::Values(ProxyCase{"environment", ProxyFrom::environment},
                                           ProxyCase{"windows_by_hand", ProxyFrom::windows_by_hand},
                                           ProxyCase{"windows_script", ProxyFrom::windows_script}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
