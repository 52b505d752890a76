/*
 * Checks the exact text of upload bundles, their timestamps and the JSON escaping of the XML
 * inside them. Bundle tests pass a fixed time from at(), so whole strings can be compared; one
 * test uses the current time and checks just the length of its stamp. Most escaping tests send the
 * same text through append_json_string and the portable path and hold both against
 * reference_escape, which is simple enough to check by eye. A change to the escaping rules
 * therefore has to be made in reference_escape too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/agent_version.h"
#include "portal/bundle_json.h"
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

// Compares the whole string, so member order, the spaces after colons and commas, and the zero
// padding of 120 microseconds to .000120 are all fixed. AGENT_VERSION is spliced in so that a new
// version does not break the test.
TEST(Bundle, IsOneLineWithMembersInOrder) {
  const std::string_view xml[] = {"<ENVELOPE/>"};
  const std::string bundle = build_bundle("42", "ledgers", xml, at(120));
  EXPECT_EQ(bundle, std::string(R"({"user_id": "42", "data_type": "ledgers", "from_date": "", )"
                                R"("to_date": "", "fetched_at": "2026-03-04T05:06:07.000120Z", )"
                                R"("agent_ver": ")")
                        .append(AGENT_VERSION)
                        .append(R"(", "xml": "<ENVELOPE/>"})"));
}

// Without microseconds the stamp has no fraction at all, and an empty text still produces the xml
// member.
TEST(Bundle, EmptyXmlAtAWholeSecond) {
  const std::string_view xml[] = {""};
  const std::string bundle = build_bundle("7", "vouchers", xml, at(0));
  EXPECT_EQ(
      bundle,
      std::string(R"({"user_id": "7", "data_type": "vouchers", "from_date": "", "to_date": "", )"
                  R"("fetched_at": "2026-03-04T05:06:07Z", "agent_ver": ")")
          .append(AGENT_VERSION)
          .append(R"(", "xml": ""})"));
}

TEST(Bundle, PiecesGiveTheBundleOfTheTextTheyMake) {
  // The pieces hold characters that need escaping, and one is empty, so a piece that adds nothing
  // must leave no trace in the literal.
  const std::vector<std::string_view> pieces = {"<ENVELOPE>\r\n", "<VOUCHER A=\"1\">\t\\</VOUCHER>",
                                                "", "<VOUCHER/>", "</ENVELOPE>"};
  std::string whole_text;
  for (const std::string_view piece : pieces) whole_text += piece;
  const std::string_view whole[] = {whole_text};
  const std::string_view empty[] = {""};
  EXPECT_EQ(build_bundle("7", "vouchers", pieces, at(5)),
            build_bundle("7", "vouchers", whole, at(5)));
  // No pieces at all must equal one empty piece: the xml member stays, with an empty string.
  EXPECT_EQ(build_bundle("7", "vouchers", std::span<const std::string_view>(), at(5)),
            build_bundle("7", "vouchers", empty, at(5)));
}

TEST(Bundle, FetchedAtDropsTheFractionOnlyWhenMicrosecondsAreZero) {
  EXPECT_EQ(utc_timestamp_micros(at(0)), "2026-03-04T05:06:07Z");
  // 20 characters up to the closing Z; a point and six digits add 7, which makes the 27 expected
  // below.
  EXPECT_EQ(utc_timestamp_micros(at(0)).size(), 20u);
  EXPECT_EQ(utc_timestamp_micros(at(1)), "2026-03-04T05:06:07.000001Z");
  EXPECT_EQ(utc_timestamp_micros(at(999999)), "2026-03-04T05:06:07.999999Z");
  EXPECT_EQ(utc_timestamp_micros(at(500000)).size(), 27u);
  // Nanoseconds below one microsecond do not count.
  EXPECT_EQ(utc_timestamp_micros(at(0) + std::chrono::nanoseconds(999)), "2026-03-04T05:06:07Z");
  // The last second of a leap year, day 366, must not slip into January.
  EXPECT_EQ(
      utc_timestamp_micros(sys_days{std::chrono::year{2024} / 12 / 31} + std::chrono::hours{23} +
                           std::chrono::minutes{59} + std::chrono::seconds{59}),
      "2024-12-31T23:59:59Z");
}

TEST(Bundle, CurrentTimeHasOneOfTheTwoLengths) {
  const std::string bundle = build_bundle("1", "stock", "x");
  // The searched text is 15 characters long, so start lands on the first digit of the stamp.
  const auto start = bundle.find(R"("fetched_at": ")") + 15;
  const auto end = bundle.find('"', start);
  const std::size_t len = end - start;
  // 20 is rare but right: it comes up when the clock is read at exactly zero microseconds.
  EXPECT_TRUE(len == 20 || len == 27) << bundle;
}

// append_json_string writes the surrounding quotes itself, whereas the portable function leaves
// them to its caller.
std::string escaped(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// The literal as the portable path writes it.
std::string escaped_portably(std::string_view text) {
  std::string out = "\"";
  portable::append_json_escaped(out, text);
  return out + "\"";
}

// One byte at a time, the plainest reading of the escaping rules.
std::string reference_escape(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast matters where char is signed: 0xE9 would be negative there, pass as below 0x20
        // and be escaped instead of copied.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

TEST(JsonString, EscapesExactlyQuotesBackslashesAndControls) {
  struct Case {
    // A std::string, because one case contains a zero byte and has to give its length, 3,
    // explicitly.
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
      {"\xC3", "\"\xC3\""},  // a sequence cut short, likewise
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escaped(c.text), c.json) << c.text;
    EXPECT_EQ(escaped_portably(c.text), c.json) << c.text;
  }
}

TEST(JsonString, EveryByteValueIsWrittenAsTheRulesSay) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // Single bytes show which value goes wrong; the string of all 256 then puts the same values next
  // to each other in a longer text.
  for (int c = 0; c < 256; ++c) {
    const std::string one(1, static_cast<char>(c));
    EXPECT_EQ(escaped(one), reference_escape(one)) << c;
    EXPECT_EQ(escaped_portably(one), reference_escape(one)) << c;
  }
  EXPECT_EQ(escaped(all), reference_escape(all));
  EXPECT_EQ(escaped_portably(all), reference_escape(all));
}

// The fast paths read eight, sixteen and 64 bytes at a time and treat the last bytes of a text
// apart: texts of every length up to a few windows, with escapes at every position, runs of
// escapes and plain runs longer than a window, must come out as the plain reading gives them.
TEST(JsonString, FastPathsMatchTheByteByByteReadingAtEveryOffset) {
  const std::string filler[] = {"x",
                                "abcdefghijklmnopqrstuvwxyz0123456789",
                                "\r\n",
                                "\"",
                                "\\",
                                "\t",
                                std::string(1, '\0'),
                                "\x1f",
                                "\xC3\xA9",
                                "\xE9",
                                "<VOUCHER>",
                                std::string(70, 'y')};
  // A fixed seed and plain remainders give the same texts on each run and with any standard
  // library, so a failure can be repeated.
  std::mt19937 random(11);
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    // A target, not the final size: the last filler may overshoot it, up to 398 + 70 = 468 bytes.
    // A target of 0 tests the empty text.
    const std::size_t length = random() % 400;
    while (text.size() < length) text += filler[random() % std::size(filler)];
    EXPECT_EQ(escaped(text), reference_escape(text)) << text;
    EXPECT_EQ(escaped_portably(text), reference_escape(text)) << text;
    // Stops at the first bad text rather than printing thousands of them; the loops below are then
    // skipped too.
    if (HasFailure()) return;
  }
  // Lengths just below, at and just above 16, 64 and 128 put the single escape on both sides of
  // the window edges and in the leftover bytes.
  for (std::size_t length : {1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 200}) {
    for (std::size_t pos = 0; pos < length; ++pos) {
      for (char special : {'"', '\\', '\n', '\x01'}) {
        std::string text(length, 'x');
        text[pos] = special;
        EXPECT_EQ(escaped(text), reference_escape(text)) << length << " " << pos;
        EXPECT_EQ(escaped_portably(text), reference_escape(text)) << length << " " << pos;
      }
    }
  }
}

TEST(JsonString, PiecesMakeTheSameLiteralAsTheirWhole) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "<A x=\"" + std::to_string(i) + "\">\r\n\t\\";
  std::string out = "\"";
  // The step equals the piece length, so pieces neither overlap nor leave gaps: they start at 0,
  // 1, 3, 7, 15 and so on, 1 to 97 bytes long. substr shortens the last one to what is left.
  for (std::size_t at = 0; at < text.size(); at += 1 + at % 97)
    append_json_escaped(out, std::string_view(text).substr(at, 1 + at % 97));
  EXPECT_EQ(out + "\"", reference_escape(text));
}

TEST(JsonString, GrowsForTextsMadeOfEscapes) {
  // Six times longer once escaped, and longer than any buffer the escaping goes through.
  const std::string text(50000, '\x01');
  const std::string json = escaped(text);
  // 300002 characters for 50000 bytes. ASSERT ends the test on a wrong size, so back() below is
  // not called on an empty string.
  ASSERT_EQ(json.size(), 2 + 6 * text.size());
  // The opening quote and two escapes of six characters make 13.
  EXPECT_EQ(json.substr(0, 13), "\"\\u0001\\u0001");
  EXPECT_EQ(json.back(), '"');
  EXPECT_EQ(json, reference_escape(text));
  EXPECT_EQ(escaped_portably(text), json);
}

// The output string is extended, not replaced: the text already in it stays as it is, and its own
// quotes are not escaped.
TEST(JsonString, AppendsAfterExistingText) {
  std::string out = "{\"a\": ";
  append_json_string(out, "q\"");
  EXPECT_EQ(out, "{\"a\": \"q\\\"\"");
}

}  // namespace
}  // namespace orvane
