// Tally replies arrive as UTF-8 or, failing that, as Windows-1252.
#include <gtest/gtest.h>

#include <string>

#include "tally/tally_requests.h"

namespace orvane {
namespace {

TEST(TallyReplyDecoding, ChoosesUtf8ElseWholeBodyAsWindows1252) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"<A>plain</A>", "<A>plain</A>"},
      {"caf\xC3\xA9", "café"},
      // One byte that is not UTF-8 turns the whole body into Windows-1252, the valid pair too.
      {"\xC3\xA9 and \xE9", "Ã© and é"},
      {"\xE9", "é"},
      {"x\x80y", "x€y"},
      {"\x81\x8D\x8F\x90\x9D", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"M\xFCller's Caf\xE9", "Müller's Café"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_tally_reply(bytes), text) << bytes;
}

}  // namespace
}  // namespace orvane
