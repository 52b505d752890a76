#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "portal/json_text.h"
#include "portal/upload_envelope.h"

namespace orvane {
namespace {

using std::chrono::microseconds;
using std::chrono::sys_days;

// 2026-03-04 05:06:07 UTC plus the given microseconds.
std::chrono::system_clock::time_point at(long long micros) {
  using namespace std::chrono;
  return sys_days{year{2026} / 3 / 4} + hours{5} + minutes{6} + seconds{7} + microseconds{micros};
}

TEST(Bundle, IsOneLineWithMembersInOrder) {
  const std::string bundle =
      build_bundle("42", "ledgers", "<ENVELOPE/>", BundleMeta{"20250401", "20260331"}, at(120));
  EXPECT_EQ(bundle, R"({"user_id": "42", "data_type": "ledgers", "from_date": "20250401", )"
                    R"("to_date": "20260331", "fetched_at": "2026-03-04T05:06:07.000120Z", )"
                    R"("agent_ver": "4.0", "xml": "<ENVELOPE/>"})");
}

TEST(Bundle, EmptyMetaGivesEmptyDates) {
  const std::string bundle = build_bundle("7", "vouchers", "", {}, at(0));
  EXPECT_EQ(bundle, R"({"user_id": "7", "data_type": "vouchers", "from_date": "", "to_date": "", )"
                    R"("fetched_at": "2026-03-04T05:06:07Z", "agent_ver": "4.0", "xml": ""})");
}

TEST(Bundle, FetchedAtDropsTheFractionOnlyWhenMicrosecondsAreZero) {
  EXPECT_EQ(utc_timestamp_micros(at(0)), "2026-03-04T05:06:07Z");
  EXPECT_EQ(utc_timestamp_micros(at(0)).size(), 20u);
  EXPECT_EQ(utc_timestamp_micros(at(1)), "2026-03-04T05:06:07.000001Z");
  EXPECT_EQ(utc_timestamp_micros(at(999999)), "2026-03-04T05:06:07.999999Z");
  EXPECT_EQ(utc_timestamp_micros(at(500000)).size(), 27u);
  // Nanoseconds below one microsecond do not count.
  EXPECT_EQ(utc_timestamp_micros(at(0) + std::chrono::nanoseconds(999)), "2026-03-04T05:06:07Z");
  EXPECT_EQ(
      utc_timestamp_micros(sys_days{std::chrono::year{2024} / 12 / 31} + std::chrono::hours{23} +
                           std::chrono::minutes{59} + std::chrono::seconds{59}),
      "2024-12-31T23:59:59Z");
}

TEST(Bundle, CurrentTimeHasOneOfTheTwoLengths) {
  const std::string bundle = build_bundle("1", "stock", "x");
  const auto start = bundle.find(R"("fetched_at": ")") + 15;
  const auto end = bundle.find('"', start);
  const std::size_t len = end - start;
  EXPECT_TRUE(len == 20 || len == 27) << bundle;
}

std::string escaped(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(JsonString, EscapesExactlyQuotesBackslashesAndControls) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"caf\xC3\xA9\nA\tB", "\"caf\xC3\xA9\\nA\\tB\""},  // é raw, LF and tab by name
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\tally", R"("C:\\tally")"},
      {std::string("\x01\x1f\x00", 3), R"("\u0001\u001f\u0000")"},
      {"\b\f\r", R"("\b\f\r")"},
      {"a/b</x>", R"("a/b</x>")"},                           // solidus stays
      {"\x7f\xF0\x9F\x98\x80", "\"\x7f\xF0\x9F\x98\x80\""},  // DEL and emoji raw
      {"\xE9", "\"\xE9\""},  // not UTF-8: bytes pass through unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.text), c.json) << c.text;
}

TEST(JsonString, EscapesAtEveryPositionOfTheWordScan) {
  // The fast path reads eight bytes at a time: each escape must be found wherever it sits.
  for (std::size_t pos = 0; pos < 24; ++pos) {
    for (char special : {'"', '\\', '\n', '\x1f'}) {
      std::string text(24, 'x');
      text[pos] = special;
      const std::string json = escaped(text);
      std::string expected = "\"" + std::string(pos, 'x');
      expected += escaped(std::string(1, special)).substr(1, special == '\x1f' ? 6 : 2);
      expected += std::string(23 - pos, 'x') + "\"";
      EXPECT_EQ(json, expected) << pos;
    }
  }
}

TEST(JsonString, GrowsForTextsMadeOfEscapes) {
  const std::string text(5000, '\x01');
  const std::string json = escaped(text);
  ASSERT_EQ(json.size(), 2 + 6 * text.size());
  EXPECT_EQ(json.substr(0, 13), "\"\\u0001\\u0001");
  EXPECT_EQ(json.back(), '"');
}

TEST(JsonString, AppendsAfterExistingText) {
  std::string out = "{\"a\": ";
  append_json_string(out, "q\"");
  EXPECT_EQ(out, "{\"a\": \"q\\\"\"");
}

}  // namespace
}  // namespace orvane
