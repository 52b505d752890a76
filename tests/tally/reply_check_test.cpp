// Only a complete, readable export counts as Tally's answer: an empty body, another program's
// page, a reply cut off on the way or one carrying Tally's error says nothing of a company.
#include <gtest/gtest.h>

#include <string>

#include "tally/reply_check.h"

namespace orvane {
namespace {

TEST(ReplyFault, NamesWhatMakesAReplyNoWholeExport) {
  const std::string vouchers =
      "<ENVELOPE>\r\n <VOUCHER><ALTERID> 5</ALTERID></VOUCHER>\r\n</ENVELOPE>\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {vouchers, ""},
      {"<ENVELOPE>\r\n</ENVELOPE>\r\n", ""},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<envelope>\r\n</Envelope>", ""},
      {std::string("<ENVELOPE></ENVELOPE>\r\n\0\0", 25), ""},
      {"", "the reply is empty"},
      {" \r\n ", "the reply is empty"},
      {"<RESPONSE>Unknown Request, cannot be processed</RESPONSE>\r\n",
       "the reply is not a Tally export; it begins \"<RESPONSE>Unknown Request, cannot be "
       "processed</RESPONSE>\""},
      {"<!DOCTYPE html><html><head><title>Welcome to nginx!</title></head><body></body></html>",
       "the reply is not a Tally export; it begins \"<!DOCTYPE html><html><head><title>Welcome to "
       "nginx!</title><…\""},
      {"\x1F\x8B\x08", "the reply is not a Tally export; it begins \"\x1F\x8B\x08\""},
      {"<ENVELOPES></ENVELOPES>",
       "the reply is not a Tally export; it begins \"<ENVELOPES>"
       "</ENVELOPES>\""},
      {vouchers.substr(0, vouchers.find("</ENVELOPE>")),
       "the reply ends before </ENVELOPE>, cut off; it ends \"<ENVELOPE>\r\n <VOUCHER><ALTERID> "
       "5</ALTERID></VOUCHER>\""},
      {"<ENVELOPE>" + std::string(100, 'x'),
       "the reply ends before </ENVELOPE>, cut off; it ends \"…" + std::string(60, 'x') + "\""},
      {"<ENVELOPE><LINEERROR>Could not find Company 'X'</LINEERROR></ENVELOPE>",
       "Tally reported an error: Could not find Company 'X'"},
      // An error after vouchers: the export stopped there, whatever follows.
      {"<ENVELOPE><VOUCHER></VOUCHER><LINEERROR>Memory Access Violation</LINEERROR></ENVELOPE>",
       "Tally reported an error: Memory Access Violation"},
  };
  for (const auto& [reply, fault] : cases)
    EXPECT_EQ(reply_fault(reply).value_or(""), fault) << reply;
}

}  // namespace
}  // namespace orvane
