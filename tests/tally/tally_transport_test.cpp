// The exchange with Tally over real loopback HTTP, against tally-sim.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "support/sim_process.h"
#include "support/tally_sim_control.h"
#include "tally/company_list_scanner.h"
#include "tally/reply_scanner.h"
#include "tally/reply_spool.h"
#include "tally/tally_requests.h"

namespace orvane {
namespace {

using test::tally_sim_control;

class TallyTransportTest : public ::testing::Test {
 protected:
  void start(std::vector<std::string> flags = {}) {
    flags.insert(flags.end(), {"--port", "0", "--vouchers", "40", "--ledgers", "12"});
    sim_ =
        std::make_unique<test::SimProcess>(test::built_program("sim/tally-sim/tally-sim"), flags);
  }
  std::string url() const { return sim_->url(); }
  std::string control(const std::string& action,
                      const std::vector<std::pair<std::string, std::string>>& params = {}) {
    return tally_sim_control(*sim_, action, params);
  }
  // The text of the TallyError a request raises, or "no error".
  std::string failure_of_post(int timeout) {
    try {
      tally_post(url(), collection_xml("OVCo", "Company", {"NAME", "GUID"}), timeout);
    } catch (const TallyError& error) {
      return error.what();
    }
    return "no error";
  }

  std::unique_ptr<test::SimProcess> sim_;
};

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(TallyTransportTest, SendsTheEnvelopeWithOnlyOurTwoHeaders) {
  start();
  const std::string company = "Sharma & Sons <Retail>";
  const std::string reply = fetch_ledgers(url(), company);
  const std::string expected_body =
      collection_xml("OVLed", "Ledger",
                     {"GUID", "ALTERID", "NAME", "PARENT", "CLOSINGBALANCE", "OPENINGBALANCE",
                      "LEDMAILINGDETAILS.LIST.PINCODE", "LEDMAILINGDETAILS.LIST.MAILINGNAME"},
                     "", "", company);

  const std::string received = control("last-request");
  const auto blank = received.find("\r\n\r\n");
  ASSERT_NE(blank, std::string::npos) << received;
  EXPECT_EQ(received.substr(blank + 4), expected_body);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= blank;) {
    const auto end = received.find("\r\n", at);
    lines.push_back(received.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(lines.front(), "POST /");
  const std::set<std::string> header_lines(lines.begin() + 1, lines.end());
  // Host and Accept are libcurl's own; nothing else may be added (no Expect, no charset).
  const std::set<std::string> expected_headers = {
      "Accept: */*", "Content-Length: " + std::to_string(expected_body.size()),
      "Content-Type: text/xml", "Host: 127.0.0.1:" + std::to_string(sim_->port())};
  EXPECT_EQ(header_lines, expected_headers);
  EXPECT_EQ(count_of(reply, "<LEDGER NAME="), 12u);
}

TEST_F(TallyTransportTest, ReplyInWindows1252IsDecodedWhole) {
  start({"--encoding", "windows-1252"});
  const std::string reply = fetch_companies(url());
  EXPECT_NE(reply.find("<NAME>Müller's Café</NAME>"), std::string::npos) << reply;
  // Devanagari has no place in Windows-1252; Tally writes question marks.
  EXPECT_NE(reply.find("NAME=\"?????? Traders\""), std::string::npos) << reply;
}

TEST_F(TallyTransportTest, HttpErrorStatusRaises) {
  start({"--fail", "500"});
  EXPECT_EQ(failure_of_post(5), "Tally answered HTTP 500 (" + url() + ")");
}

TEST_F(TallyTransportTest, StallLongerThanTheTimeoutRaises) {
  start();
  // Far longer than the wait allowed; the client gives up after about a second.
  control("stall", {{"seconds", "30"}, {"after", "100"}});
  EXPECT_EQ(failure_of_post(1), "no data from Tally for 1 s (" + url() + ")");
}

TEST_F(TallyTransportTest, TrickleOutlastingTheTimeoutInTotalSucceeds) {
  start();
  const std::string whole = fetch_companies(url());
  // 3.5 s in all, never more than 0.25 s without data; each wait may last 2 s.
  control("trickle", {{"seconds", "3.5"}, {"pause", "0.25"}});
  EXPECT_EQ(tally_post(url(), collection_xml("OVCo", "Company", {"NAME", "GUID"}), 2), whole);
}

// A Tally that sends a piece now and then never meets the wait, only the exchange's deadline.
TEST_F(TallyTransportTest, TrickleOutlastingTheDeadlineRaises) {
  start();
  control("trickle", {{"seconds", "60"}, {"pause", "0.25"}});
  try {
    tally_post(url(), collection_xml("OVCo", "Company", {"NAME", "GUID"}), 10, 0,
               std::chrono::seconds(2));
    FAIL() << "the trickle was waited for to its end";
  } catch (const TallyError& error) {
    EXPECT_EQ(std::string(error.what()), "no complete reply from Tally within 2 s (" + url() + ")");
  }
}

TEST_F(TallyTransportTest, BodyCutMidwayRaises) {
  start({"--drop", "0.5"});
  const std::string text = failure_of_post(5);
  EXPECT_TRUE(text.starts_with("Tally reply broken off after ")) << text;
  EXPECT_TRUE(text.ends_with(" from " + url())) << text;
}

TEST_F(TallyTransportTest, StreamedVoucherReplyHonoursTheAlterIdFilter) {
  start();
  const std::string company = "Müller's Café";
  const std::string all(receive_all_vouchers(url(), company, 60, {}).whole_text());
  EXPECT_EQ(count_of(all, "<VOUCHER REMOTEID="), 40u);
  EXPECT_TRUE(all.ends_with("</ENVELOPE>\r\n"));

  // Editing raises the ALTERIDs of old vouchers above every earlier one, as saving in Tally does.
  const auto state = nlohmann::json::parse(control("state"));
  AlterId before;
  for (const auto& c : state["companies"])
    if (c["name"] == company) before = AlterId(c["max_alter_id"].get<std::uint64_t>());
  ASSERT_FALSE(before.is_zero());
  control("edit", {{"company", company}, {"count", "3"}});
  const std::string edited(receive_vouchers_by_alterid(url(), before, company, {}).whole_text());
  EXPECT_EQ(count_of(edited, "<VOUCHER REMOTEID="), 3u);
  EXPECT_EQ(count_of(edited, "(edited 1)"), 3u);
}

TEST_F(TallyTransportTest, UnknownOrClosedCompanyGetsTheEmptyCollection) {
  start({"--closed", "Acme Traders"});
  const std::string empty = fetch_ledgers(url(), "No Such Company");
  EXPECT_EQ(count_of(empty, "<LEDGER"), 0u);
  EXPECT_NE(empty.find("<COLLECTION>"), std::string::npos);
  EXPECT_EQ(fetch_stock(url(), "Acme Traders"), empty);
  EXPECT_EQ(fetch_stock(url(), "नमस्ते Traders"), empty);  // keeps no inventory
  // The name as Tally writes it in its reply is not the company's name.
  EXPECT_EQ(fetch_ledgers(url(), "Sharma &amp; Sons &lt;Retail&gt;"), empty);

  control("open", {{"company", "Acme Traders"}});
  EXPECT_NE(fetch_stock(url(), "Acme Traders").find("<STOCKITEM NAME="), std::string::npos);
}

TEST_F(TallyTransportTest, CompanyNamesAsReadReachTheirCompanyOnlyOnceResolved) {
  start();
  const auto companies = parse_companies(fetch_companies(url()));
  ASSERT_EQ(companies.size(), 4u);
  for (const TallyCompany& company : companies) {
    const std::string name = company_name_from_reply(company.name);
    EXPECT_NE(fetch_ledgers(url(), name).find("<LEDGER NAME="), std::string::npos) << name;
  }
  // Sent as read, the escaped name is escaped a second time and names no company.
  EXPECT_EQ(companies[1].name, "Sharma &amp; Sons &lt;Retail&gt;");
  EXPECT_EQ(fetch_ledgers(url(), companies[1].name).find("<LEDGER NAME="), std::string::npos);
}

TEST_F(TallyTransportTest, UnknownCollectionGetsALineError) {
  start();
  const std::string reply = tally_post(url(), collection_xml("OVNope", "Ledger", {"NAME"}), 5);
  EXPECT_NE(reply.find("<LINEERROR>Could not find Collection 'OVNope'</LINEERROR>"),
            std::string::npos)
      << reply;
}

}  // namespace
}  // namespace orvane
