// The real tally-sim binary on loopback: reply encodings, bodies that are not Tally's envelope,
// replies cut short or broken off by a LINEERROR, backups that roll ALTERIDs back, and the
// collection of the current company's highest voucher ALTERID. Replies are read byte for byte
// from a plain socket, so that no HTTP client tidies up what the agent would see.
#include <arpa/inet.h>
#include <httplib.h>
#include <iconv.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/sim_process.h"
#include "support/tally_sim_control.h"

namespace orvane::test {
namespace {

using namespace std::string_literals;

const std::filesystem::path kTallySim = built_program("sim/tally-sim/tally-sim");

constexpr const char* ACME = "Acme Traders";

// What came back on one connection, up to the server's close.
struct RawReply {
  std::string head;  // status line and header lines
  std::string body;
  // Set only when recv reports an orderly close; a timeout or a reset leaves it false.
  bool closed_by_server = false;

  // Looks the name up without regard to case and gives the value without its leading spaces, so
  // "content-length: 12" answers "Content-Length" with "12". The walk starts at the first line
  // break, which skips the status line. A missing header gives nullopt, which the tests use to
  // show that a header was not sent.
  std::optional<std::string> header(const std::string& name) const {
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
      // The last header line has no line break, since raw_post cuts the head before the blank
      // line. `end` is then npos, substr runs to the end of the head, and the loop stops after
      // this round.
      const std::size_t end = head.find("\r\n", at + 2);
      const std::string line = head.substr(at + 2, end - at - 2);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos &&
          strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0)
        return line.substr(line.find_first_not_of(' ', colon + 1));
      at = end;
    }
    return std::nullopt;
  }
};

// POSTs the XML on a fresh connection and reads until the server closes it. With `ask_close`
// the request asks for that; without, only a server that ends the body by closing the connection
// ends the read (else it gives up after 20 s, closed_by_server false).
RawReply raw_post(int port, const std::string& xml, bool ask_close = true) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The 20 s apply to each recv and not to the whole reply, so a reply that trickles in slowly is
  // still read to its end.
  timeval timeout{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    throw std::runtime_error("connect");
  }
  std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n";
  if (ask_close) request += "Connection: close\r\n";
  request += "Content-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml;
  // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns writing to a
  // connection the server has closed into an error return, where a SIGPIPE would end the test
  // program; whatever was answered is still read below.
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string bytes;
  RawReply reply;
  char buffer[65536];
  // Content-Length is not used to end the read. Bytes sent beyond the announced length would
  // therefore show up in the body, and a reply that is too short is seen as it came.
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) reply.closed_by_server = true;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  // The body is everything after the first blank line, unchanged; a chunked reply would keep its
  // chunk sizes. If no blank line came, all bytes count as head and the body is empty.
  const std::size_t blank = bytes.find("\r\n\r\n");
  reply.head = bytes.substr(0, blank);
  reply.body = blank == std::string::npos ? "" : bytes.substr(blank + 4);
  return reply;
}

// Both arguments go into the XML as they are, so the caller escapes the company name. An empty
// name still writes the SVCURRENTCOMPANY element, with nothing in it.
std::string export_request(const std::string& id, const std::string& escaped_company) {
  return "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>"
         "Collection</TYPE><ID>" +
         id +
         "</ID></HEADER><BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</"
         "SVEXPORTFORMAT><SVCURRENTCOMPANY>" +
         escaped_company + "</SVCURRENTCOMPANY></STATICVARIABLES></DESC></BODY></ENVELOPE>";
}

// Without `above` the request carries no filter and asks for all vouchers. With it, a formula is
// put in front of </DESC> that keeps ALTERIDs strictly greater: "50" leaves 51 and up.
std::string vouchers_request(const std::string& escaped_company, const std::string& above = "") {
  if (above.empty()) return export_request("OVAllVch", escaped_company);
  std::string xml = export_request("OVAllVch", escaped_company);
  xml.insert(xml.find("</DESC>"),
             "<TDL><TDLMESSAGE><COLLECTION NAME=\"OVAllVch\"><FILTER>OVAbove</FILTER></COLLECTION>"
             "<SYSTEM TYPE=\"Formulae\" NAME=\"OVAbove\">$AlterId &gt; " +
                 above + "</SYSTEM></TDLMESSAGE></TDL>");
  return xml;
}

// The request the agent sends for the current company's highest voucher ALTERID.
std::string alt_vch_id_request(const std::optional<std::string>& escaped_company) {
  // No company leaves the variable out altogether, which differs from sending it empty; the
  // simulator then has to choose the company itself.
  std::string variables = "<SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>";
  if (escaped_company) variables += "<SVCURRENTCOMPANY>" + *escaped_company + "</SVCURRENTCOMPANY>";
  return "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>"
         "Collection</TYPE><ID>OVCoVch</ID></HEADER><BODY><DESC><STATICVARIABLES>" +
         variables +
         "</STATICVARIABLES><TDL><TDLMESSAGE><COLLECTION NAME=\"OVCoVch\" ISMODIFY=\"No\"><TYPE>"
         "Company</TYPE><FILTER>OVCurrentCo</FILTER><FETCH>NAME,ALTVCHID</FETCH></COLLECTION></"
         "TDLMESSAGE><TDLMESSAGE><SYSTEM TYPE=\"Formulae\" NAME=\"OVCurrentCo\">$Name = "
         "##SVCurrentCompany</SYSTEM></TDLMESSAGE></TDL></DESC></BODY></ENVELOPE>";
}

// UTF-16LE by the C library's iconv, not by the simulator's own conversion.
std::string iconv_utf16le(const std::string& utf8) {
  // Naming the byte order makes iconv write no byte-order mark, so callers put the mark in front
  // where they expect one.
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::string in = utf8;
  // Four bytes of output per byte of input is more than enough: one byte of UTF-8 becomes at most
  // two of UTF-16. iconv can thus finish in a single call.
  std::string out(utf8.size() * 4 + 4, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size(), out_left = out.size();
  const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv");
  // iconv counts out_left down as it writes, so the difference is the length of the result.
  out.resize(out.size() - out_left);
  return out;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The text up to and with the nth occurrence of `part`.
std::string through_nth(const std::string& text, const std::string& part, std::size_t n) {
  std::size_t at = std::string::npos;
  // Each search starts one character after the previous hit, the first one at 0. n must lie
  // between 1 and the number of occurrences, because a failed search would make the next one start
  // from the beginning again. For example, the first "b" of "abab" gives "ab".
  for (std::size_t k = 0; k < n; ++k) at = text.find(part, at == std::string::npos ? 0 : at + 1);
  return text.substr(0, at + part.size());
}

// How an undisturbed voucher reply ends after its last voucher; a reply broken off by a LINEERROR
// must end with the same lines.
const std::string REPLY_TAIL = "   </COLLECTION>\r\n  </DATA>\r\n </BODY>\r\n</ENVELOPE>\r\n";

// googletest builds a new fixture for each test, so every test has its own simulator and no fault
// or edit carries over to the next. A test must create sim_, mostly through start(), before it
// calls any other helper, since they all dereference it.
class TallySimLoopback : public ::testing::Test {
 protected:
  void start(std::vector<std::string> flags = {}) {
    // The common flags follow the test's own. Tests rely on the 40 vouchers, and requests go to
    // whatever port sim_->port() reports.
    flags.insert(flags.end(), {"--port", "0", "--vouchers", "40", "--ledgers", "9"});
    sim_ = std::make_unique<SimProcess>(kTallySim, flags);
  }
  std::string control(const std::string& action,
                      const std::vector<std::pair<std::string, std::string>>& params = {}) {
    return tally_sim_control(*sim_, action, params);
  }
  // The status a control action gets, for the ones that must be refused.
  int control_status(const httplib::Params& params) {
    // Posts directly, so that the test gets the status itself. No reply at all gives -1, which
    // cannot be mistaken for an HTTP status.
    httplib::Client client("127.0.0.1", sim_->port());
    auto result = client.Post("/control", params);
    return result ? result->status : -1;
  }
  nlohmann::json state() { return nlohmann::json::parse(control("state")); }
  nlohmann::json company_state(const std::string& name) {
    // The state is fetched anew on each call, so values read before and after an action can be
    // compared. An unknown name throws, which stops the test at the misspelling and not at some
    // later null value.
    const nlohmann::json whole = state();
    for (const auto& company : whole.at("companies"))
      if (company.at("name") == name) return company;
    throw std::runtime_error("no company " + name);
  }
  RawReply post(const std::string& xml, bool ask_close = true) {
    return raw_post(sim_->port(), xml, ask_close);
  }

  std::unique_ptr<SimProcess> sim_;
};

TEST_F(TallySimLoopback, Utf16RepliesAreTheUtf8TextInLittleEndianWithOrWithoutTheMark) {
  start();
  // One request for each of four collections, since every kind of reply has to follow the
  // encoding. The UTF-8 replies are fetched first, before any fault is set, and serve as the
  // reference.
  const std::vector<std::string> requests = {
      export_request("OVCo", ""), export_request("OVLed", "Sharma &amp; Sons &lt;Retail&gt;"),
      vouchers_request("नमस्ते Traders"), alt_vch_id_request(std::string(ACME))};
  std::vector<std::string> utf8;
  for (const auto& request : requests) utf8.push_back(post(request).body);
  // Makes sure that the voucher reply holds Devanagari text; with Latin letters alone the
  // comparison would prove much less.
  ASSERT_NE(utf8[2].find("बिक्री"), std::string::npos);

  struct Case {
    const char* encoding;
    std::string mark;
  };
  for (const Case& c : {Case{"utf-16", "\xFF\xFE"}, Case{"utf-16-nobom", ""}}) {
    control("encoding", {{"value", c.encoding}});
    for (std::size_t i = 0; i < requests.size(); ++i) {
      SCOPED_TRACE(std::string(c.encoding) + " request " + std::to_string(i));
      const RawReply reply = post(requests[i]);
      EXPECT_EQ(reply.body, c.mark + iconv_utf16le(utf8[i]));
      // The length has to count encoded bytes, the mark included, and not characters of the text.
      EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size()));
    }
  }
  // The state shows the encoding set last; reset then brings back the plain UTF-8 reply, and an
  // unknown encoding is refused.
  EXPECT_EQ(state()["faults"]["encoding"], "utf-16-nobom");
  control("reset");
  EXPECT_EQ(post(requests[2]).body, utf8[2]);
  EXPECT_EQ(control_status({{"action", "encoding"}, {"value", "utf-32"}}), 400);
}

TEST_F(TallySimLoopback, BodyFaultAnswersItsTargetWithSomethingElseThanAnEnvelope) {
  start();
  struct Case {
    const char* value;
    std::string body;
  };
  // For html and gzip only the beginning is given, and the loop below checks the rest loosely; the
  // blank and response bodies are compared whole.
  const Case cases[] = {
      {"blank", ""},
      {"response", "<RESPONSE>Unknown Request, cannot be processed</RESPONSE>\r\n"},
      {"html", "<!DOCTYPE html>"},
      {"gzip", std::string("\x1F\x8B\x08", 3)},
  };
  const std::string vouchers = vouchers_request(ACME);
  const std::string ledgers = export_request("OVLed", ACME);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // No target is named here, so the fault must fall on voucher requests and leave the ledgers
    // alone, as the last check of the loop shows.
    control("body", {{"value", c.value}});
    const RawReply reply = post(vouchers);
    EXPECT_EQ(reply.head.substr(0, 15), "HTTP/1.1 200 OK");
    if (std::string(c.value) == "html") {
      EXPECT_TRUE(reply.body.starts_with(c.body)) << reply.body;
      EXPECT_TRUE(reply.body.ends_with("</html>\n")) << reply.body;
    } else if (std::string(c.value) == "gzip") {
      EXPECT_TRUE(reply.body.starts_with(c.body));
      // A gzip member has a header of at least 10 bytes and a trailer of 8, so more than 18 bytes
      // means that there is compressed data between them.
      EXPECT_GT(reply.body.size(), 18u);  // header and trailer of a gzip member
    } else {
      EXPECT_EQ(reply.body, c.body);
    }
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size()));
    EXPECT_TRUE(post(ledgers).body.starts_with("<ENVELOPE>\r\n <HEADER>")) << "other kinds";
  }

  // Naming a new target moves the fault and does not add to it: vouchers are answered normally
  // again.
  control("body", {{"value", "html"}, {"target", "ledgers"}});
  EXPECT_TRUE(post(ledgers).body.starts_with("<!DOCTYPE html>"));
  EXPECT_TRUE(post(vouchers).body.starts_with("<ENVELOPE>"));
  control("body", {{"value", "response"}, {"target", "all"}});
  for (const auto& request : {export_request("OVCo", ""), alt_vch_id_request(std::nullopt),
                              export_request("OVStk", ACME)})
    EXPECT_TRUE(post(request).body.starts_with("<RESPONSE>"));
  // An empty value switches the fault off, unlike "blank", which answers with an empty body.
  // Unknown values and targets are refused with 400.
  control("body", {{"value", ""}});
  EXPECT_TRUE(post(ledgers).body.starts_with("<ENVELOPE>"));
  EXPECT_EQ(control_status({{"action", "body"}, {"value", "xml"}}), 400);
  EXPECT_EQ(control_status({{"action", "body"}, {"value", "html"}, {"target", "bills"}}), 400);
}

TEST_F(TallySimLoopback, BodyFlagSetsTheFaultFromTheStart) {
  // Two faults from flags work side by side: the company list is blank, while the ledgers, which
  // are not the target, still come in UTF-16.
  start({"--body", "blank", "--body-target", "companies", "--encoding", "utf-16"});
  EXPECT_EQ(post(export_request("OVCo", "")).body, "");
  // The s suffix keeps the zero bytes in the literal; as a plain C string it would end after the
  // first "<" and check only three bytes.
  EXPECT_TRUE(post(export_request("OVLed", ACME)).body.starts_with("\xFF\xFE<\0E\0N\0"s));
}

// The bytes received end right after the Nth </VOUCHER>: announced as the whole reply, or
// ended by the server closing the connection without any length.
TEST_F(TallySimLoopback, CutReplyEndsRightAfterTheNthVoucher) {
  start();
  // The whole reply is fetched before any cut is set, and the expected replies are cut from it.
  const std::string whole = post(vouchers_request(ACME)).body;
  ASSERT_EQ(count_of(whole, "</VOUCHER>"), 40u);
  struct Case {
    const char* mode;
    std::size_t after;
    const char* other_action;  // another fault that changes the delivery, or nullptr
    std::vector<std::pair<std::string, std::string>> other_params;
  };
  // The cases pair both ways of ending with a cut after the first, the third and the last voucher.
  // After 40 only the closing lines are missing. Two of them add a second fault, so that the cut
  // also holds for a slow reply and an encoded one.
  const Case cases[] = {
      {"length", 3, nullptr, {}},
      {"close", 3, nullptr, {}},
      {"close", 1, "trickle", {{"seconds", "0.3"}, {"pause", "0.1"}}},
      {"length", 1, "encoding", {{"value", "utf-16"}}},
      {"close", 40, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " after " + std::to_string(c.after));
    // Clears the cut and the extra fault of the case before, which would otherwise still apply.
    control("reset");
    if (c.other_action) control(c.other_action, c.other_params);
    control("cut-after", {{"vouchers", std::to_string(c.after)}, {"mode", c.mode}});
    const bool closes = std::string(c.mode) == "close";
    // In "close" mode the request does not ask for a close, so closed_by_server proves that the
    // server ended the connection by itself. In "length" mode it does ask, or the read would wait
    // on a connection kept open.
    const RawReply reply = post(vouchers_request(ACME), /*ask_close=*/!closes);
    EXPECT_TRUE(reply.closed_by_server);
    // The cut is made in the text and the encoding applied afterwards, so in UTF-16 the reply
    // still ends after a complete closing tag.
    std::string expected = through_nth(whole, "</VOUCHER>", c.after);
    if (c.other_action && std::string_view(c.other_action) == "encoding")
      expected = "\xFF\xFE" + iconv_utf16le(expected);
    EXPECT_EQ(reply.body, expected);
    if (closes) {
      // With neither a length nor chunks, the close is the only sign of where the body ends, so a
      // client cannot tell from the headers that something is missing.
      EXPECT_FALSE(reply.header("Content-Length"));
      EXPECT_FALSE(reply.header("Transfer-Encoding"));
      EXPECT_EQ(reply.header("Connection"), "close");
      EXPECT_FALSE(reply.header("Keep-Alive"));
    } else {
      EXPECT_EQ(reply.header("Content-Length"), std::to_string(expected.size()));
    }
  }

  // A filter that leaves fewer vouchers than the cut gives the reply whole.
  control("reset");
  control("cut-after", {{"vouchers", "5"}, {"mode", "close"}});
  // Two below the highest ALTERID leaves two vouchers under the strict filter, so the cut after
  // five is never reached.
  const std::string above =
      std::to_string(company_state(ACME)["max_voucher_alter_id"].get<std::uint64_t>() - 2);
  const RawReply few = post(vouchers_request(ACME, above), false);
  EXPECT_EQ(count_of(few.body, "</VOUCHER>"), 2u);
  EXPECT_TRUE(few.body.ends_with(REPLY_TAIL));
  // An empty count switches the cut off again, and an unknown mode is refused.
  control("cut-after", {{"vouchers", ""}});
  EXPECT_EQ(post(vouchers_request(ACME)).body, whole);
  EXPECT_EQ(control_status({{"action", "cut-after"}, {"vouchers", "2"}, {"mode", "drop"}}), 400);
}

TEST_F(TallySimLoopback, LineErrorAfterTheNthVoucherEndsTheEnvelopeNormally) {
  start();
  const std::string whole = post(vouchers_request(ACME)).body;
  // The text is given raw; the simulator has to escape it when it writes the LINEERROR.
  control("line-error-after", {{"vouchers", "2"}, {"text", "Voucher <7> & more: bad total"}});
  const RawReply reply = post(vouchers_request(ACME));
  // The first two vouchers with their line breaks, the error in place of the third, then the
  // normal end. The envelope is well formed, so only the LINEERROR tells that vouchers are
  // missing.
  EXPECT_EQ(reply.body,
            through_nth(whole, "</VOUCHER>\r\n", 2) +
                "    <LINEERROR>Voucher &lt;7&gt; &amp; more: bad total</LINEERROR>\r\n" +
                REPLY_TAIL);
  EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size()));

  // A LINEERROR without a text is refused, and a count of 0 switches the fault off.
  EXPECT_EQ(control_status({{"action", "line-error-after"}, {"vouchers", "2"}}), 400);
  control("line-error-after", {{"vouchers", "0"}});
  EXPECT_EQ(post(vouchers_request(ACME)).body, whole);
}

// Restoring an older backup rolls ALTERIDs back, and the saves after it take the same numbers
// again, as with Tally's own backup and restore.
TEST_F(TallySimLoopback, RestoreRollsAlterIdsBackAndLaterSavesReuseTheirNumbers) {
  start();
  const auto before = company_state(ACME);
  const auto top = before["max_voucher_alter_id"].get<std::uint64_t>();
  // Kept whole, so that the restore can be checked byte for byte and not by its numbers alone.
  const std::string reply_at_backup = post(vouchers_request(ACME)).body;
  control("backup", {{"company", ACME}});
  EXPECT_EQ(company_state(ACME)["backup"]["max_voucher_alter_id"], top);

  control("edit", {{"company", ACME}, {"count", "3"}});
  control("add", {{"company", ACME}, {"count", "2"}});
  // Three edits and two adds each take one number, hence top + 5.
  EXPECT_EQ(company_state(ACME)["max_voucher_alter_id"], top + 5);

  control("restore", {{"company", ACME}});
  const auto restored = company_state(ACME);
  EXPECT_EQ(restored["max_voucher_alter_id"], top);
  EXPECT_EQ(restored["max_alter_id"], before["max_alter_id"]);
  EXPECT_EQ(restored["vouchers"], before["vouchers"]);
  EXPECT_EQ(post(vouchers_request(ACME)).body, reply_at_backup);
  // The collection with the highest voucher ALTERID has to follow the restore as well, not just
  // the vouchers.
  EXPECT_NE(post(alt_vch_id_request(std::string(ACME)))
                .body.find("<ALTVCHID TYPE=\"Number\"> " + std::to_string(top) + "</ALTVCHID>"),
            std::string::npos);

  // These two edits get top + 1 and top + 2, numbers already given out before the restore. A
  // reader that remembers top + 5 and asks for more than that would find nothing, although two
  // vouchers have changed.
  control("edit", {{"company", ACME}, {"count", "2"}});
  const std::string after_edit = post(vouchers_request(ACME, std::to_string(top))).body;
  EXPECT_EQ(count_of(after_edit, "<VOUCHER "), 2u);
  for (std::uint64_t id : {top + 1, top + 2})
    EXPECT_NE(after_edit.find("<ALTERID TYPE=\"Number\"> " + std::to_string(id) + "</ALTERID>"),
              std::string::npos)
        << id;
  control("restore", {{"company", ACME}});  // the backup stays for another restore
  EXPECT_EQ(company_state(ACME)["max_voucher_alter_id"], top);

  // A company that exists but has no backup gives 409, an unknown one 404.
  EXPECT_EQ(control_status({{"action", "restore"}, {"company", "Sharma & Sons <Retail>"}}), 409);
  EXPECT_EQ(control_status({{"action", "backup"}, {"company", "Nobody Ltd"}}), 404);
  // reset clears faults but keeps the backup, which belongs to the company's data.
  control("reset");
  EXPECT_FALSE(company_state(ACME)["backup"].is_null());
}

TEST_F(TallySimLoopback, AltVchIdAnswersForTheCurrentCompanyOnly) {
  start({"--closed", "Müller's Café"});
  // Reads the number from the control state, a different route from the reply under test. These
  // calls do not count as export requests, which the totals at the end depend on.
  auto top = [&](const std::string& name) {
    return std::to_string(company_state(name)["max_voucher_alter_id"].get<std::uint64_t>());
  };
  // A company that is closed or unknown gives an envelope with nothing in it, not an error.
  const std::string empty = "<ENVELOPE>\r\n</ENVELOPE>\r\n";
  auto answer = [](const std::string& escaped_name, const std::string& value) {
    return "<ENVELOPE>\r\n <COMPANY NAME=\"" + escaped_name +
           "\" RESERVEDNAME=\"\">\r\n  <ALTVCHID TYPE=\"Number\"> " + value +
           "</ALTVCHID>\r\n </COMPANY>\r\n</ENVELOPE>\r\n";
  };
  struct Case {
    const char* what;
    std::optional<std::string> company;  // as written in the request
    std::string expected;
  };
  // The escaped name mixes named, decimal and hexadecimal references: &#60; is "<" and &#x3E; is
  // ">". The reply writes them in its own form. "Acme" is only the start of an open company's name
  // and must not match it.
  const Case cases[] = {
      {"open", std::string(ACME), answer(ACME, top(ACME))},
      {"escaped name", std::string("Sharma &amp; Sons &#60;Retail&#x3E;"),
       answer("Sharma &amp; Sons &lt;Retail&gt;", top("Sharma & Sons <Retail>"))},
      {"closed", std::string("Müller's Café"), empty},
      {"unknown", std::string("Acme"), empty},
      {"no company: the first open one", std::nullopt, answer(ACME, top(ACME))},
  };
  for (const Case& c : cases)
    EXPECT_EQ(post(alt_vch_id_request(c.company)).body, c.expected) << c.what;

  const std::string acme = alt_vch_id_request(std::string(ACME));
  // "missing" still names the company but leaves out the ALTVCHID element, whereas "error" gives a
  // reply of status 0 with a LINEERROR.
  control("altvchid", {{"value", "missing"}});
  EXPECT_EQ(post(acme).body,
            "<ENVELOPE>\r\n <COMPANY NAME=\"Acme Traders\" RESERVEDNAME=\"\">\r\n </COMPANY>\r\n"
            "</ENVELOPE>\r\n");
  control("altvchid", {{"value", "error"}});
  EXPECT_EQ(post(acme).body,
            "<ENVELOPE>\r\n <HEADER>\r\n  <VERSION>1</VERSION>\r\n  <STATUS>0</STATUS>\r\n "
            "</HEADER>\r\n <BODY>\r\n  <DATA>\r\n   <LINEERROR>Could not find Collection "
            "'OVCoVch'</LINEERROR>\r\n  </DATA>\r\n </BODY>\r\n</ENVELOPE>\r\n");
  control("reset");
  EXPECT_EQ(post(acme).body, answer(ACME, top(ACME)));

  // The five cases plus the three posts for missing, error and after reset make eight. The first
  // seven came before the reset, so reset must not clear the counters.
  const auto counts = state()["requests_by_collection"];
  EXPECT_EQ(counts, nlohmann::json({{"OVCoVch", std::size(cases) + 3}}));
  EXPECT_EQ(state()["export_requests"], std::size(cases) + 3);
}

TEST_F(TallySimLoopback, AltVchIdOfACompanyWithoutVouchersIsEmpty) {
  // Starts the simulator directly, because start() would add its flag for 40 vouchers.
  sim_ = std::make_unique<SimProcess>(kTallySim,
                                      std::vector<std::string>{"--port", "0", "--vouchers", "0"});
  // With no vouchers the element is there but empty, without the leading space and without a 0, so
  // a reader must not expect a number.
  EXPECT_EQ(post(alt_vch_id_request(std::string(ACME))).body,
            "<ENVELOPE>\r\n <COMPANY NAME=\"Acme Traders\" RESERVEDNAME=\"\">\r\n  <ALTVCHID "
            "TYPE=\"Number\"></ALTVCHID>\r\n </COMPANY>\r\n</ENVELOPE>\r\n");
}

}  // namespace
}  // namespace orvane::test
