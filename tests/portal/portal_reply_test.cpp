/*
 * Checks how replies are read: PortalReply answers questions about members without failing on
 * absent or wrongly typed ones, upload_accepted puts a stricter test to the reply of an upload,
 * and AssignedCompany::from_json turns a list entry into a record. parse_reply_object turns down
 * too deep a nesting, and portal_reply_from makes a reply of a status and a body, faults included.
 * No network is needed, as the bodies are given as text.
 */
#include "portal/portal_reply.h"

#include <gtest/gtest.h>

#include "portal/portal_exchange.h"

namespace orvane {
namespace {

using nlohmann::json;

// Emptiness decides for texts, arrays and objects, so [0] is set although its element is zero. "u"
// is 2^64 - 1, beyond the signed range, and still counts as set.
TEST(PortalReply, MemberIsSetWhenTruthy) {
  const PortalReply reply(json::parse(R"({"t": true, "f": false, "one": 1, "zero": 0,
      "half": 0.5, "fzero": 0.0, "s": "x", "es": "", "a": [0], "ea": [], "o": {"k": 1},
      "eo": {}, "n": null, "u": 18446744073709551615})"));
  for (const char* m : {"t", "one", "half", "s", "a", "o", "u"}) EXPECT_TRUE(reply.is_set(m)) << m;
  for (const char* m : {"f", "zero", "fzero", "es", "ea", "eo", "n", "absent"})
    EXPECT_FALSE(reply.is_set(m)) << m;
}

TEST(PortalReply, FailureCarriesItsError) {
  const PortalReply reply = PortalReply::failure("HTTP 403: no");
  EXPECT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "HTTP 403: no");
  // nlohmann::json keeps members sorted by name, so "error" comes before "ok".
  EXPECT_EQ(reply.to_text(), R"({"error":"HTTP 403: no","ok":false})");
}

TEST(PortalReply, ReadsMembersAsText) {
  const PortalReply reply(json::parse(R"({"saved": 12, "s": "12", "b": true, "n": null})"));
  EXPECT_EQ(reply.text("s"), "12");
  EXPECT_EQ(reply.text("saved"), "12");
  EXPECT_EQ(reply.text("b"), "true");
  EXPECT_EQ(reply.text("n"), "");
  EXPECT_EQ(reply.text("absent"), "");
}

TEST(PortalReply, NonObjectReplyHasNoMembers) {
  const PortalReply reply(json::parse("[1, 2]"));
  EXPECT_FALSE(reply.ok());
  EXPECT_FALSE(reply.has("0"));
  EXPECT_EQ(reply.text("ok"), "");
}

TEST(PortalReply, ListMembersReadAsEmptyUnlessArrays) {
  const PortalReply reply(
      json::parse(R"({"active": [{"name": "A"}, 2], "text": "x", "obj": {"k": 1}, "n": null})"));
  EXPECT_EQ(reply.list("active"), json::parse(R"([{"name": "A"}, 2])"));
  for (const char* m : {"text", "obj", "n", "absent"}) EXPECT_EQ(reply.list(m), json::array()) << m;
  EXPECT_EQ(PortalReply(json::parse("[1, 2]")).list("0"), json::array());
}

// An upload counts only when `ok` is JSON true (or a non-zero number) and no error is set.
TEST(PortalReply, UploadAcceptedOnlyForATrueOkWithoutError) {
  // Stricter than is_set, for which a non-empty text such as "x" counts: here even the text "true"
  // is refused. An empty or null error does not stand in the way of a true ok, while a text or an
  // object with content overrides it.
  const std::pair<const char*, bool> cases[] = {
      {R"({"ok": true, "saved": 3})", true},
      {R"({"ok": 1})", true},
      {R"({"ok": -2.5})", true},
      {R"({"ok": true, "error": ""})", true},
      {R"({"ok": true, "error": null})", true},
      {R"({"ok": "false", "error": "quota exceeded, batch rejected"})", false},
      {R"({"ok": "false"})", false},
      {R"({"ok": "true"})", false},
      {R"({"ok": "1"})", false},
      {R"({"ok": [1]})", false},
      {R"({"ok": {"a": 1}})", false},
      {R"({"ok": false})", false},
      {R"({"ok": 0})", false},
      {R"({"ok": null})", false},
      {R"({"saved": 3})", false},
      {R"({"ok": true, "error": "partly stored"})", false},
      {R"({"ok": true, "error": {"code": 1}})", false},
      {R"([true])", false},
  };
  for (const auto& [text, accepted] : cases)
    EXPECT_EQ(upload_accepted(PortalReply(json::parse(text))), accepted) << text;
  EXPECT_FALSE(upload_accepted(PortalReply::failure("HTTP 500: x")));
}

// The object is one level and the arrays are the other depth - 1, so nested(3) is
// {"ok":false,"error":[[]]}. depth must be at least 2, as 1 leaves "error" without a value.
std::string nested(std::size_t depth) {
  return R"({"ok":false,"error":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
         "}";
}

// Writing a reply back as text recurses once per level: deep replies are refused before that.
TEST(PortalReply, RepliesNestedDeeperThanTheLimitAreBadJson) {
  std::string fault;
  EXPECT_TRUE(parse_reply_object(nested(MAX_REPLY_DEPTH), fault).has_value());
  EXPECT_EQ(fault, "");
  EXPECT_FALSE(parse_reply_object(nested(MAX_REPLY_DEPTH + 1), fault).has_value());
  EXPECT_EQ(fault, "nested deeper than 64 levels");
  // Brackets inside texts are no nesting.
  const std::string in_text = R"({"ok":true,"s":")" + std::string(500, '[') + R"(\"{"})";
  // The text also holds an escaped quote before a brace, so counting the depth takes heed of
  // escapes as well as quotes.
  EXPECT_TRUE(parse_reply_object(in_text, fault).has_value());

  // With status 200 the depth is the fault reported; with 500 it is the status, followed by the
  // start of the body. The body has about 140,000 characters, so the size check shows that the
  // error holds an excerpt of it at most.
  for (long status : {200L, 500L}) {
    const PortalReply reply = portal_reply_from({status, nested(70'000)}, nullptr);
    EXPECT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().substr(0, 14), status == 200 ? "Bad JSON: nest" : "HTTP 500: {\"ok");
    EXPECT_LT(reply.to_text().size(), 500u);
  }
}

TEST(AssignedCompany, KeepsTextMembersAndTheWatermarkAsSent) {
  const auto company = AssignedCompany::from_json(json::parse(
      R"({"company_id": 3, "name": "Acme \u00e9", "api_key": "ak", "secret_key": "sk",
          "last_voucher_alterid": "00120", "last_sync_at": "2026-01-02 03:04:05"})"));
  EXPECT_EQ(company.name, "Acme \xC3\xA9");
  EXPECT_EQ(company.api_key, "ak");
  EXPECT_EQ(company.secret_key, "sk");
  // Kept as the JSON text it came as: a number would lose the leading zeros and become 120.
  EXPECT_EQ(company.last_voucher_alterid, "00120");
  EXPECT_EQ(company.last_sync_at, "2026-01-02 03:04:05");

  // Members of the wrong type read like absent ones, and an absent watermark is JSON null, not an
  // empty text.
  const auto bare = AssignedCompany::from_json(json::parse(R"({"name": 5, "last_sync_at": 1})"));
  EXPECT_EQ(bare.name, "");
  EXPECT_TRUE(bare.last_voucher_alterid.is_null());
  EXPECT_FALSE(bare.last_sync_at.has_value());
  EXPECT_EQ(AssignedCompany::from_json(json("text")).name, "");
}

}  // namespace
}  // namespace orvane
