#include "app/text_utils.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace orvane {
namespace {

TEST(TextUtils, DecodesWindows1252WithUnassignedBytesAsReplacement) {
  EXPECT_EQ(windows1252_to_utf8("\xE9"), "\xC3\xA9");
  EXPECT_EQ(windows1252_to_utf8("\x80"), "\xE2\x82\xAC");
  for (char b : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'})
    EXPECT_EQ(windows1252_to_utf8(std::string(1, b)), "\xEF\xBF\xBD");
}

TEST(TextUtils, ValidatesUtf8) {
  struct Case {
    const char* bytes;
    bool valid;
  };
  for (auto [bytes, valid] :
       {Case{"plain ascii text, long enough to use words", true}, Case{"\xC3\xA9", true},
        Case{"\xE9", false}, Case{"\xC0\xAF", false},  // overlong
        Case{"\xED\xA0\x80", false},                   // surrogate
        Case{"\xF4\x90\x80\x80", false},               // above U+10FFFF
        Case{"\xF0\x9F\x98\x80", true}, Case{"abc\xC3", false}}) {
    EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes;
    EXPECT_EQ(portable::is_valid_utf8(bytes), valid) << bytes;
  }
}

// ASCII is skipped 8, 16 and 64 bytes at a time: a sequence, valid or broken, must be judged
// the same wherever it sits in a long text, across the edges of those blocks and at the end.
TEST(TextUtils, ValidatesUtf8AtEveryOffsetOfALongText) {
  struct Case {
    std::string sequence;
    bool valid;
  };
  const Case cases[] = {{"\xC3\xA9", true},      {"\xE2\x82\xB9", true}, {"\xF0\x9F\x98\x80", true},
                        {"\xE9", false},         {"\xC3", false},        {"\xE2\x82", false},
                        {"\xED\xA0\x80", false}, {"\x80", false}};
  for (const auto& [sequence, valid] : cases) {
    for (std::size_t length : {20, 70, 150}) {
      for (std::size_t pos = 0; pos <= length; ++pos) {
        std::string text(length, 'x');
        text.insert(pos, sequence);
        EXPECT_EQ(is_valid_utf8(text), valid) << length << " " << pos;
        EXPECT_EQ(portable::is_valid_utf8(text), valid) << length << " " << pos;
        // A valid character before it changes nothing.
        text.insert(0, "\xC3\xA9");
        EXPECT_EQ(is_valid_utf8(text), valid) << length << " " << pos;
      }
    }
  }
}

TEST(TextUtils, CutsAndCountsCodePoints) {
  EXPECT_EQ(utf8_prefix("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
  EXPECT_EQ(utf8_prefix("ab", 5), "ab");
  EXPECT_EQ(utf8_length("\xC3\xA9t\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(utf8_replace_invalid("a\xFF"
                                 "b"),
            "a\xEF\xBF\xBD"
            "b");
}

// What a console writer may send now when a piece of output ends inside a character.
TEST(TextUtils, HoldsBackOnlyACharacterThatTheEndCuts) {
  const std::string dash = "\xE2\x80\x94";      // "—"
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600
  struct Case {
    std::string text;
    std::size_t whole;
  };
  const Case cases[] = {
      {"", 0},
      {"skip", 4},
      {"a" + dash, 4},
      {"a" + dash.substr(0, 1), 1},
      {"a" + dash.substr(0, 2), 1},
      {face.substr(0, 3), 0},
      {"\xC3\xA9" + face, 6},
      {"a\xFF", 2},          // no character begins with it: written (as U+FFFD)
      {"a\x80\x80\x80", 4},  // stray continuation bytes likewise
      {"a\xC0", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(utf8_whole_prefix_length(c.text), c.whole) << ::testing::PrintToString(c.text);
}

TEST(TextUtils, ReadsWholeNumbers) {
  struct Case {
    const char* text;
    std::optional<long long> number;
  };
  const Case cases[] = {
      {"500", 500},
      {" +7 ", 7},
      {"-3", -3},
      {"007", 7},
      {"99999999999999999999999", std::numeric_limits<long long>::max()},
      {"-99999999999999999999999", std::numeric_limits<long long>::min()},
      {"-9223372036854775808", std::numeric_limits<long long>::min()},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"1.5", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_whole_number(c.text), c.number) << c.text;
}

// The digits of a number too long for any integer type stay whole, for ALTERIDs.
TEST(TextUtils, SplitsAWholeNumberIntoSignAndDigits) {
  const auto number = split_whole_number(" -000123456789012345678901234567890 ");
  ASSERT_TRUE(number);
  EXPECT_TRUE(number->negative);
  EXPECT_EQ(number->digits, "000123456789012345678901234567890");
}

TEST(TextUtils, GroupsThousands) {
  EXPECT_EQ(format_thousands(0), "0");
  EXPECT_EQ(format_thousands(999), "999");
  EXPECT_EQ(format_thousands(1000), "1,000");
  EXPECT_EQ(format_thousands(1234567), "1,234,567");
}

}  // namespace
}  // namespace orvane
