#include <gtest/gtest.h>

#include <string>

#include "app/text_utils.h"
#include "app/utf8_stream_check.h"

namespace orvane {
namespace {

// Every cut of each text into two and into single bytes must give is_valid_utf8's answer.
TEST(Utf8StreamCheck, AnyCutGivesTheAnswerOfTheWholeText) {
  const std::string texts[] = {
      "plain ASCII",
      "₹ 1,200 — Café 😀 ok",
      "\xE2\x82",         // ends inside a character
      "caf\xE9 au lait",  // Windows-1252
      "\x80 leading continuation",
      "\xED\xA0\x80 surrogate",
      "\xF4\x90\x80\x80 above U+10FFFF",
      "\xC0\xAF overlong",
      "ok \xE2\x82\xAC\x80 one continuation too many",
      "\xF0\x9F\x98",
      "",
  };
  for (const std::string& text : texts) {
    const bool expected = is_valid_utf8(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      Utf8StreamCheck check;
      check.feed(std::string_view(text).substr(0, cut));
      check.feed(std::string_view(text).substr(cut));
      EXPECT_EQ(check.valid_at_end(), expected) << testing::PrintToString(text) << " cut " << cut;
    }
    Utf8StreamCheck bytewise;
    for (char c : text) bytewise.feed(std::string_view(&c, 1));
    EXPECT_EQ(bytewise.valid_at_end(), expected) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace orvane
