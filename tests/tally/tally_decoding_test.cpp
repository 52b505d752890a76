// Tally replies arrive as UTF-8 or, failing that, as Windows-1252.
#include <gtest/gtest.h>

#include <string>

#include "tally/tally_requests.h"
#include "tally/utf16_decoding.h"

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

// Tally set for Unicode answers in UTF-16, usually little-endian with a byte-order mark.
TEST(TallyReplyDecoding, ReadsUtf16WithOrWithoutItsMark) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"\xFF\xFE<\0A\0>\0"s, "<A>"},
      {"<\0A\0>\0"s, "<A>"},
      {"\xFE\xFF\0<\0A\0>"s, "<A>"},
      {"\0<\0A\0>"s, "<A>"},
      {"\xFF\xFE\xE9\0 \0\xB9\x20"s, "é ₹"},
      // A character beyond the first plane as its two surrogates.
      {"\xFF\xFE\x34\xD8\x1E\xDD"s, "𝄞"},
      // A surrogate without its partner and an odd last byte read as U+FFFD.
      {"\xFF\xFE\x34\xD8<\0"s, "\uFFFD<"},
      {"\xFF\xFE\x1E\xDD"s, "\uFFFD"},
      {"\xFF\xFE<\0>"s, "<\uFFFD"},
      {"\xFF\xFE"s, ""},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_tally_reply(bytes), text) << text;
}

// The encoding a check reports is the one the reply is decoded from.
TEST(TallyReplyDecoding, NamesTheEncodingItDecodesFrom) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"\xFF\xFE<\0A\0>\0"s, "UTF-16"},   {"<\0A\0>\0"s, "UTF-16"},
      {"<A>caf\xC3\xA9</A>", "UTF-8"},    {"", "UTF-8"},
      {"<A>caf\xE9</A>", "Windows-1252"},
  };
  for (const auto& [bytes, name] : cases) EXPECT_EQ(tally_reply_encoding(bytes), name) << name;
}

TEST(TallyReplyDecoding, Utf16InPiecesOfAnySizeGivesTheWholeText) {
  using namespace std::string_literals;
  const std::string bytes = "\xFF\xFE<\0\xE9\0\x34\xD8\x1E\xDD>\0"s;
  for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
    std::string text;
    Utf16Decoder decoder(Utf16Order::little_endian);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      decoder.decode(std::string_view(bytes).substr(at, piece), text);
    decoder.finish(text);
    EXPECT_EQ(text, "<é𝄞>") << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace orvane
