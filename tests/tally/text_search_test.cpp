/*
 * Compares four searches, exact and ASCII case-insensitive, each in its default and its portable
 * form, with a plain loop that tries every position. Random texts from a fixed seed go through all
 * four, and the loop's answer is the expected one. Fixed cases then pin the end of the text, where
 * a search working in blocks could read or match too far.
 */
#include "tally/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/text_utils.h"

namespace orvane::scan {
namespace {

// Adding the needle's length to p, rather than subtracting it from the text's, keeps the unsigned
// arithmetic from wrapping when the text is shorter. A start past the end gives npos.
std::size_t naive_find(std::string_view text, std::size_t from, std::string_view needle,
                       bool any_case) {
  for (std::size_t p = from; p + needle.size() <= text.size(); ++p) {
    const std::string_view at = text.substr(p, needle.size());
    if (any_case ? iequals_ascii(at, needle) : at == needle) return p;
  }
  return npos;
}

// Texts long enough to cross the 16- and 64-byte steps of the search, with near misses (the
// first two bytes right, the rest wrong; other cases) around real occurrences at every offset.
TEST(TextSearch, FindsWhatAPlainSearchFindsAtEveryOffset) {
  const std::string needles[] = {"<ALTERID", "</VOUCHER>", "=\"", "<", "<LINEERROR>"};
  const std::string filler[] = {"<A",       "<al",        "</V", "</VOUCHE", "x",     "\r\n ",
                                "<alterid", "</voucher>", "=",   "\"",       "<LINE", "\xC3\xA9"};
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 random(7);
  for (const std::string& needle : needles) {
    for (int n = 0; n < 400; ++n) {
      std::string text;
      const std::size_t length = random() % 300;
      while (text.size() < length) text += filler[random() % std::size(filler)];
      // Only about half the texts get the needle put in; the others mostly test misses, though
      // filler can form a match itself.
      if (random() % 2) text.insert(random() % (text.size() + 1), needle);
      for (std::size_t from : {std::size_t{0}, std::size_t{1}, text.size() / 2, text.size()}) {
        EXPECT_EQ(find_exact(text, from, needle), naive_find(text, from, needle, false))
            << needle << " from " << from << " in " << text;
        EXPECT_EQ(find_any_case(text, from, needle), naive_find(text, from, needle, true))
            << needle << " from " << from << " in " << text;
        EXPECT_EQ(portable::find_exact(text, from, needle), naive_find(text, from, needle, false))
            << needle << " from " << from << " in " << text;
        EXPECT_EQ(portable::find_any_case(text, from, needle), naive_find(text, from, needle, true))
            << needle << " from " << from << " in " << text;
      }
      // Stops at the first failing text instead of reporting hundreds.
      if (HasFailure()) return;
    }
  }
}

// The match fills bytes 100 to 107, the last of the text. One more needle character no longer
// fits, and 200 lies beyond the end.
TEST(TextSearch, NeedleAtTheVeryEndAndBeyond) {
  const std::string text = std::string(100, 'x') + "<alterid";
  EXPECT_EQ(find_any_case(text, 0, "<ALTERID"), 100u);
  EXPECT_EQ(find_exact(text, 0, "<ALTERID"), npos);
  EXPECT_EQ(find_any_case(text, 0, "<ALTERIDX"), npos);
  EXPECT_EQ(find_any_case(text, 200, "<ALTERID"), npos);
  EXPECT_EQ(find_exact("", 0, "<"), npos);
  EXPECT_EQ(portable::find_any_case(text, 0, "<ALTERID"), 100u);
  EXPECT_EQ(portable::find_any_case(text, 200, "<ALTERID"), npos);
}

}  // namespace
}  // namespace orvane::scan
