// The simulated portal driven without sockets: uploads built here with OpenSSL and zlib, the
// registry flows, and the injected faults.
#include <gtest/gtest.h>

#include "form_parsing.h"
#include "portal_service.h"
#include "sim/upload_builder.h"

namespace orvane::portal_sim {
namespace {

using test::envelope;
using test::Fields;
using test::Upload;
using test::voucher_xml;

// Calls the portal service directly against an in-memory store. The fixture seeds one user with
// one active company; tests build an upload or a form, pass it to the service, and check both the
// answer and what the store then holds. Fault rules reach the same service through the shared
// fault plan or through its control call, and installing one restarts the counting of requests.
// Checks on bundle totals therefore depend on the order of the uploads before them.
const std::string kCompanyName = "Acme Traders \xE2\x80\x94 \xC3\x9Cn\xC3\xAF";  // — Ü ï

// Encodes fields as a form body: letters, digits and _ . - ~ stay, a space becomes +, and other
// bytes become % with two hex digits. The field a with value "x &" gives a=x+%26.
std::string urlencoded(const Fields& fields) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    // Name and value go through the same escaping; comparing the pointer with &name afterwards
    // puts the = after the name only.
    for (const std::string* part : {&name, &value}) {
      // The byte must be unsigned: a negative char would be invalid for isalnum and would index
      // before kHex. For 0xC3 the two lookups are kHex[12] and kHex[3], giving %C3.
      for (unsigned char c : *part) {
        if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~') {
          out += static_cast<char>(c);
        } else if (c == ' ') {
          out += '+';
        } else {
          out += '%';
          out += kHex[c >> 4];
          out += kHex[c & 15];
        }
      }
      if (part == &name) out += '=';
    }
  }
  return out;
}

// Parsing with exceptions off turns a body that is not JSON into a discarded value instead of
// throwing here.
nlohmann::json body_json(const SimResponse& response) {
  return nlohmann::json::parse(response.body, nullptr, false);
}

class PortalSimTest : public ::testing::Test {
 protected:
  // add_user and add_company return the records with their ids filled in. The company needs
  // alice.id, and the uploads need acme.company_id, so the returned copies are kept.
  void SetUp() override {
    User user;
    user.name = "alice";
    user.master_key = "mk-alice";
    user.master_secret = "ms-alice";
    user.plan = "Pro";
    user.max_companies = 3;
    alice = store.add_user(user);
    Company company;
    company.user_id = alice.id;
    company.name = kCompanyName;
    company.api_key = "api-acme";
    company.secret_key = "secret-acme";
    company.active = true;
    acme = store.add_company(company);
  }

  // Builds an upload that carries acme's own credentials, which tests then spoil one at a time.
  // The default is_first "0" adds to what is stored, while "1" clears the company's vouchers
  // first.
  Upload upload(const std::string& xml, const std::string& is_first = "0") const {
    Upload u;
    u.uid = std::to_string(acme.company_id);
    u.key = acme.api_key;
    u.secret = acme.secret_key;
    u.xml = xml;
    u.is_first = is_first;
    return u;
  }

  // The request is content type, body and query, in that order; the boundary must match the one
  // Upload::body writes.
  SimResponse ingest(const std::string& body) {
    return service.ingest(
        {std::string("multipart/form-data; boundary=") + test::kBoundary, body, {}});
  }

  // Sends a registry action as an encoded form, so names and JSON in the fields are escaped on the
  // way in and decoded by the service.
  SimResponse registry(const Fields& fields) {
    return service.companies({"application/x-www-form-urlencoded", urlencoded(fields), {}});
  }

  SimResponse list() {
    return registry(
        {{"master_key", "mk-alice"}, {"master_secret", "ms-alice"}, {"action", "list"}});
  }

  // Reads the store anew on each call, so a summary taken before an upload does not show that
  // upload. Throws when acme is gone, which ends the test instead of comparing an empty record.
  CompanySummary summary() {
    for (auto& s : store.summaries())
      if (s.company.company_id == acme.company_id) return s;
    throw std::runtime_error("company missing");
  }

  // Checks the watermark and the sync time besides the counts, since a rejected upload must not
  // move those either.
  void expect_nothing_stored() {
    CompanySummary s = summary();
    EXPECT_EQ(s.bundles, 0);
    EXPECT_EQ(s.vouchers, 0);
    EXPECT_FALSE(s.company.last_voucher_alterid);
    EXPECT_FALSE(s.company.last_sync_at);
  }

  // Declared before service, which is built from store and faults and keeps working on them: rules
  // installed later in faults take effect. Each test gets a new fixture and so an empty database.
  PortalStore store{":memory:"};
  FaultPlan faults;
  PortalService service{store, faults};
  User alice;
  Company acme;
};

TEST_F(PortalSimTest, StoresVouchersOfAnEncryptedCompressedUpload) {
  auto response =
      ingest(upload(envelope(voucher_xml("g-1", "812") + voucher_xml("g-2", "90", "20230115")), "1")
                 .body());
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(response.body, R"({"ok":true,"saved":2,"fetched":2})");

  // The watermark is the numerically highest ALTERID: as text "90" would sort after "812".
  CompanySummary s = summary();
  EXPECT_EQ(s.bundles, 1);
  EXPECT_EQ(s.vouchers, 2);
  EXPECT_EQ(s.company.last_voucher_alterid, "812");
  ASSERT_TRUE(s.company.last_sync_at);
  // Only the length is checked, as the time itself varies; 19 characters fit a form such as
  // 2024-05-09 12:30:00.
  EXPECT_EQ(s.company.last_sync_at->size(), 19u);
  auto vouchers = store.vouchers_of(acme.company_id);
  ASSERT_EQ(vouchers.size(), 2u);
  // g-2 was sent second but comes back first, so vouchers_of does not list in the order of
  // sending.
  EXPECT_EQ(vouchers[0].guid, "g-2");
  EXPECT_EQ(vouchers[0].date, "20230115");
  EXPECT_EQ(vouchers[1].alterid, "812");
  EXPECT_EQ(vouchers[1].xml, voucher_xml("g-1", "812"));
}

TEST_F(PortalSimTest, CountsLedgersAndStockItemsOfPlainUploads) {
  struct Case {
    const char* data_type;
    std::string xml;
    int count;
  };
  // Elements whose names merely begin with the counted one must not count: LEDGERNAME and
  // LEDGERENTRIES.LIST add nothing to the two LEDGER elements, nor STOCKITEMNAME to the one
  // STOCKITEM.
  const Case cases[] = {
      {"ledgers",
       envelope("<LEDGER NAME=\"Cash\"><LEDGERNAME>x</LEDGERNAME></LEDGER><LEDGER>"
                "<LEDGERENTRIES.LIST/></LEDGER>"),
       2},
      {"stock", envelope("<STOCKITEM NAME=\"Bolt\"></STOCKITEM><STOCKITEMNAME/>"), 1},
      {"ledgers", envelope(""), 0},
  };
  for (const auto& c : cases) {
    for (bool compress : {false, true}) {
      Upload u = upload(c.xml, "");
      u.data_type = c.data_type;
      u.encrypt = false;
      u.compress = compress;
      auto reply = body_json(ingest(u.body()));
      EXPECT_EQ(reply["saved"], c.count) << c.xml;
      EXPECT_EQ(reply["fetched"], c.count) << c.xml;
    }
  }
  // Three cases, each sent plain and compressed, make six bundles; the upload without records
  // counts as one too.
  EXPECT_EQ(summary().bundles, 6);
  EXPECT_EQ(summary().vouchers, 0);
}

TEST_F(PortalSimTest, RejectsBrokenUploadsAndStoresNothing) {
  // The valid upload that the broken ones are derived from, each spoiled in one respect so that it
  // gets as far as the check it is meant for.
  const Upload good = upload(envelope(voucher_xml("g-1", "5")), "1");
  const std::string payload = good.payload();
  // Keeps the valid fields and replaces only the payload.
  auto with_payload = [&](const std::string& p) { return test::multipart_body(good.fields(p)); };
  auto flipped_tag = [&] {
    std::string sealed = test::seal_aes_gcm(
        test::gzip_bytes(test::bundle_json(good.uid, "vouchers", good.xml)), good.secret);
    // The authentication tag is at the end of the sealed bytes. Flipping one bit is enough to make
    // decryption fail although the secret is right.
    sealed.back() = static_cast<char>(sealed.back() ^ 1);
    return test::base64_bytes(sealed);
  };
  auto bad_gzip = [&] {
    std::string gz = test::gzip_bytes(test::bundle_json(good.uid, "vouchers", good.xml));
    // A gzip stream ends with four bytes of CRC-32 and four of length, so the sixth byte from the
    // end lies in the checksum. The data is spoiled before sealing, so decryption succeeds and the
    // error comes from decompression.
    gz[gz.size() - 6] = static_cast<char>(gz[gz.size() - 6] ^ 0x55);  // CRC-32
    return test::base64_bytes(test::seal_aes_gcm(gz, good.secret));
  };
  // Compresses and encrypts an arbitrary bundle text correctly, so that only the checks on the
  // bundle itself can reject it.
  auto sealed = [&](const std::string& bundle) {
    return test::base64_bytes(test::seal_aes_gcm(test::gzip_bytes(bundle), good.secret));
  };
  Upload other_key = good;
  other_key.key = "api-wrong";
  Upload other_secret = good;
  // The key still matches, so this upload passes the credential check and fails only at
  // decryption.
  other_secret.secret = "secret-wrong";
  Upload unknown_uid = good;
  unknown_uid.uid = "999";
  Fields no_payload = good.fields(payload);
  // Relies on the payload being the fifth field that Upload::fields returns; a change of that
  // order would remove another field and fail the "missing payload" case.
  no_payload.erase(no_payload.begin() + 4);

  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string error;
  };
  // The cases follow an upload through the service: credentials, Base64, decryption,
  // decompression, then the bundle's JSON, user_id and data_type. The user_id "2" is a mismatch
  // only as long as acme, the sole company of a new store, does not get that id.
  const Case cases[] = {
      {"wrong key", other_key.body(), 401, "Invalid credentials"},
      {"unknown uid", unknown_uid.body(), 401, "Invalid credentials"},
      {"flipped tag byte", with_payload(flipped_tag()), 400, "Decryption failed"},
      {"other secret", other_secret.body(), 400, "Decryption failed"},
      {"truncated base64", with_payload(payload.substr(0, payload.size() - 3)), 400,
       "Payload is not valid Base64"},
      {"base64 with a line break", with_payload(payload.substr(0, 8) + "\n" + payload.substr(8)),
       400, "Payload is not valid Base64"},
      {"bad gzip", with_payload(bad_gzip()), 400, "Decompression failed: gzip data is invalid: "},
      {"bad json", with_payload(sealed("{\"user_id\": \"1\", ")), 400, "Bundle is not valid JSON"},
      {"user_id of another company",
       with_payload(sealed(test::bundle_json("2", "vouchers", good.xml))), 400,
       "Bundle user_id does not match uid"},
      {"unknown data_type", with_payload(sealed(test::bundle_json(good.uid, "sales", good.xml))),
       400, "Unknown data_type: sales"},
      {"missing payload", test::multipart_body(no_payload), 400, "Missing field: payload"},
      {"no closing boundary", with_payload(payload).substr(0, with_payload(payload).size() - 10),
       400, "Malformed multipart body: no closing boundary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto response = ingest(c.body);
    EXPECT_EQ(response.status, c.status);
    auto reply = body_json(response);
    EXPECT_EQ(reply["ok"], false);
    // Compares only the beginning, because the decompression error goes on with a detail that is
    // not fixed here.
    EXPECT_EQ(reply["error"].get<std::string>().substr(0, c.error.size()), c.error);
  }
  auto not_multipart = service.ingest({"application/x-www-form-urlencoded", "uid=1", {}});
  EXPECT_EQ(not_multipart.status, 400);
  // Checked once after all the rejected uploads, so a single one that left something behind fails
  // the test.
  expect_nothing_stored();
}

TEST_F(PortalSimTest, FirstBatchClearsVouchersAndLaterBatchesUpsertByGuid) {
  ingest(upload(envelope(voucher_xml("g-1", "10") + voucher_xml("g-2", "11")), "1").body());
  auto edit = body_json(ingest(
      upload(envelope(voucher_xml("g-2", "12", "20240509") + voucher_xml("g-3", "13"))).body()));
  // saved counts records written, whether replaced or new: g-2 is updated and g-3 is added, so two
  // are saved while the store holds three.
  EXPECT_EQ(edit["saved"], 2);
  auto vouchers = store.vouchers_of(acme.company_id);
  ASSERT_EQ(vouchers.size(), 3u);
  EXPECT_EQ(vouchers[1].guid, "g-2");
  EXPECT_EQ(vouchers[1].alterid, "12");
  EXPECT_EQ(vouchers[1].date, "20240509");

  // A new first batch drops g-1, g-2 and g-3 before storing, which leaves g-9 alone.
  ingest(upload(envelope(voucher_xml("g-9", "14")), "1").body());
  vouchers = store.vouchers_of(acme.company_id);
  ASSERT_EQ(vouchers.size(), 1u);
  EXPECT_EQ(vouchers[0].guid, "g-9");
  EXPECT_EQ(summary().company.last_voucher_alterid, "14");
}

TEST_F(PortalSimTest, KeepsTheHighestAlterIdOfAnyWidth) {
  const std::string wide = "123456789012345678901234567890";
  struct Step {
    std::string alterid;
    std::string kept;
  };
  // Each step builds on the watermark left by the one before. "90" must not replace "812",
  // "000815" is kept without its zeros, and the 18 nines lose to the 30-digit number although they
  // would win as text.
  const Step steps[] = {
      {"812", "812"}, {"90", "812"}, {"000815", "815"}, {wide, wide}, {"999999999999999999", wide}};
  int n = 0;
  for (const auto& step : steps) {
    // A new guid each time makes every step a new voucher instead of an update of the last.
    ingest(upload(envelope(voucher_xml("g-" + std::to_string(++n), step.alterid))).body());
    EXPECT_EQ(summary().company.last_voucher_alterid, step.kept) << step.alterid;
  }
  auto active = body_json(list())["active"];
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0]["last_voucher_alterid"], wide);  // text: beyond 64-bit integers

  // A second store is needed because the first already holds the 30-digit watermark, which a
  // smaller value would not replace.
  PortalStore other(":memory:");
  User u = alice;
  u = other.add_user(u);
  Company c = acme;
  // Zero has the new store assign an id. The upload below is still made out to acme, so it is
  // accepted only because the first company gets the same id in both stores and the copied keys
  // are equal.
  c.company_id = 0;
  c.user_id = u.id;
  c = other.add_company(c);
  PortalService small(other, faults);
  small.ingest({std::string("multipart/form-data; boundary=") + test::kBoundary,
                upload(envelope(voucher_xml("g-1", "9223372036854775807"))).body(),
                {}});
  auto listed = body_json(small.companies({"application/x-www-form-urlencoded",
                                           "master_key=mk-alice&master_secret=ms-alice&action=list",
                                           {}}));
  // The largest signed 64-bit value is still sent as a JSON number; the wider one above was sent
  // as text.
  EXPECT_TRUE(listed["active"][0]["last_voucher_alterid"].is_number_integer());
  EXPECT_EQ(listed["active"][0]["last_voucher_alterid"], 9223372036854775807LL);
}

TEST_F(PortalSimTest, DiscoverRegistersNewNamesAndListHandsOutActivatedOnes) {
  const std::string unicode_name = "Caf\xC3\xA9 & Sons \xF0\x9F\x98\x80";
  // The names are written with JSON escapes, the emoji as a surrogate pair, while the expected
  // ones are UTF-8 bytes. Matching acme therefore depends on decoding before the names are
  // compared.
  const std::string companies_json =
      R"([{"name": "Caf\u00e9 & Sons \ud83d\ude00", "guid": "g-cafe"}, {"name": ")" +
      std::string("Acme Traders \\u2014 \\u00dcn\\u00ef") + R"(", "guid": "g-acme"}])";
  auto discover = [&] {
    return body_json(registry({{"master_key", "mk-alice"},
                               {"master_secret", "ms-alice"},
                               {"action", "discover"},
                               {"companies_json", companies_json}}));
  };
  auto first = discover();
  EXPECT_EQ(first["ok"], true);
  EXPECT_EQ(first["discovered"], 1);
  EXPECT_EQ(first["matched_existing"], 1);
  // Lists each name sent, in the order sent, whether it was new or already known.
  EXPECT_EQ(first["names_seen"], nlohmann::json({unicode_name, kCompanyName}));
  // The first call registered the new name, so repeating it discovers nothing.
  EXPECT_EQ(discover()["discovered"], 0);

  store.set_pending_setup(alice.id, true, std::string("https://portal.example/setup"));
  auto listed = body_json(list());
  EXPECT_EQ(listed["pending_setup"], true);
  EXPECT_EQ(listed["setup_url"], "https://portal.example/setup");
  EXPECT_EQ(listed["plan"], nlohmann::json({{"name", "Pro"}, {"max_companies", 3}}));
  // The discovered company is inactive and so is only counted and named here; the active list
  // still holds acme alone.
  EXPECT_EQ(listed["discovered_unselected"], 1);
  EXPECT_EQ(listed["discovered_names"], nlohmann::json({unicode_name}));
  ASSERT_EQ(listed["active"].size(), 1u);
  const auto& record = listed["active"][0];
  EXPECT_EQ(record["company_id"], acme.company_id);
  EXPECT_EQ(record["name"], kCompanyName);
  EXPECT_EQ(record["api_key"], "api-acme");
  EXPECT_EQ(record["secret_key"], "secret-acme");
  EXPECT_TRUE(record["last_voucher_alterid"].is_null());
  EXPECT_TRUE(record["last_sync_at"].is_null());

  // Activating the discovered company hands out credentials that the ingest accepts.
  auto cafe = store.companies_named(unicode_name);
  ASSERT_EQ(cafe.size(), 1u);
  EXPECT_EQ(cafe[0].guid, "g-cafe");
  store.set_active(cafe[0].company_id, true);
  // Assigning to listed replaces the value that record refers into, so record must not be used
  // from here on.
  listed = body_json(list());
  ASSERT_EQ(listed["active"].size(), 2u);
  EXPECT_EQ(listed["discovered_unselected"], 0);
  const auto& handed_out = listed["active"][1];
  Upload u;
  // The registry sends company_id as a number, but the upload form carries uid as text.
  u.uid = std::to_string(handed_out["company_id"].get<long long>());
  u.key = handed_out["api_key"];
  u.secret = handed_out["secret_key"];
  u.data_type = "ledgers";
  u.xml = envelope("<LEDGER NAME=\"Cash\"></LEDGER>");
  EXPECT_EQ(ingest(u.body()).status, 200);
}

TEST_F(PortalSimTest, RegistryRejectsBadCredentialsAndRequests) {
  struct Case {
    Fields fields;
    int status;
    std::string error;
  };
  // A wrong secret, an unknown key and missing credentials give the same answer. The last two
  // cases have valid credentials, so they reach the checks on the action and on companies_json,
  // where one object is refused in place of an array.
  const Case cases[] = {
      {{{"master_key", "mk-alice"}, {"master_secret", "wrong"}, {"action", "list"}},
       401,
       "Invalid master credentials"},
      {{{"master_key", "nobody"}, {"master_secret", "ms-alice"}, {"action", "list"}},
       401,
       "Invalid master credentials"},
      {{{"action", "list"}}, 401, "Invalid master credentials"},
      {{{"master_key", "mk-alice"}, {"master_secret", "ms-alice"}, {"action", "delete"}},
       400,
       "Unknown action: delete"},
      {{{"master_key", "mk-alice"},
        {"master_secret", "ms-alice"},
        {"action", "discover"},
        {"companies_json", "{\"name\": \"x\"}"}},
       400,
       "Invalid companies_json: expected an array of objects with name and guid"},
  };
  for (const auto& c : cases) {
    auto response = registry(c.fields);
    EXPECT_EQ(response.status, c.status) << c.error;
    EXPECT_EQ(body_json(response), nlohmann::json({{"ok", false}, {"error", c.error}}));
  }
  // G is not a hex digit, so the form itself is malformed and the answer is 400 rather than 401.
  auto bad_escape = service.companies({"application/x-www-form-urlencoded", "master_key=%G1", {}});
  EXPECT_EQ(bad_escape.status, 400);
  // Only acme is left, so the refused discover request registered nothing.
  EXPECT_EQ(store.companies_of_user(alice.id).size(), 1u);
}

TEST_F(PortalSimTest, DebugReportsWhoTheUploadCredentialsBelongTo) {
  // Only the query matters to this endpoint; content type and body stay empty.
  auto debug = [&](std::map<std::string, std::string> query) {
    return body_json(service.debug({"", "", std::move(query)}));
  };
  auto known = debug({{"uid", std::to_string(acme.company_id)}, {"key", "api-acme"}});
  EXPECT_EQ(known["ok"], true);
  EXPECT_EQ(known["php_version"], "8.2-sim");
  EXPECT_EQ(known["auth"], true);
  EXPECT_EQ(known["user"],
            nlohmann::json({{"name", "alice"}, {"plan", "Pro"}, {"status", "active"}}));
  EXPECT_EQ(known["warnings"], nlohmann::json::array());

  // The key lacks its last letter, so a comparison by prefix would wrongly accept it.
  auto wrong = debug({{"uid", std::to_string(acme.company_id)}, {"key", "api-acm"}});
  EXPECT_EQ(wrong["auth"], false);
  EXPECT_EQ(wrong["auth_error"], "Invalid credentials");
  EXPECT_EQ(debug({})["auth_error"], "uid and key not given");
}

TEST_F(PortalSimTest, InjectedFaultsHitTheNthIngestAndStoreNothing) {
  auto body = [&] { return upload(envelope(voucher_xml("g-1", "7"))).body(); };
  FaultRule rule;
  rule.kind = FaultKind::status;
  // Without every, the rule hits the second upload alone: the answers are 200, 503, 200, and two
  // bundles are stored.
  rule.nth = 2;
  rule.status = 503;
  rule.error = "Maintenance";
  faults.install(Endpoint::ingest, rule);
  EXPECT_EQ(ingest(body()).status, 200);
  auto failed = ingest(body());
  EXPECT_EQ(failed.status, 503);
  EXPECT_EQ(failed.body, R"({"ok":false,"error":"Maintenance"})");
  EXPECT_EQ(ingest(body()).status, 200);
  EXPECT_EQ(summary().bundles, 2);

  // With every, the rule hits the nth request and those after it: 200, 503, 503, which adds one
  // bundle and makes three.
  rule.every = true;
  faults.install(Endpoint::ingest, rule);  // counting starts again
  EXPECT_EQ(ingest(body()).status, 200);
  EXPECT_EQ(ingest(body()).status, 503);
  EXPECT_EQ(ingest(body()).status, 503);
  EXPECT_EQ(summary().bundles, 3);

  struct Case {
    FaultKind kind;
    int status;
    std::string body;
    SimResponse::Delivery delivery;
  };
  // These answers all carry status 200 without reporting success. In ok_text the value of ok is
  // the string "false", which a client testing for a non-empty value would take for true.
  const Case cases[] = {
      {FaultKind::text, 200, "OK", SimResponse::Delivery::normal},
      {FaultKind::no_error, 200, R"({"ok":false})", SimResponse::Delivery::normal},
      {FaultKind::ok_text, 200, R"({"ok":"false","error":"quota exceeded, batch rejected"})",
       SimResponse::Delivery::normal},
      {FaultKind::close, 200, "", SimResponse::Delivery::close},
  };
  for (const auto& c : cases) {
    // A new rule with the default count hits the very next upload, so each case needs just one
    // request.
    FaultRule r;
    r.kind = c.kind;
    faults.install(Endpoint::ingest, r);
    auto response = ingest(body());
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.delivery, c.delivery);
  }
  EXPECT_EQ(summary().bundles, 3);
  FaultRule deep;
  deep.kind = FaultKind::deep;
  // The depth is the number of nested arrays in the error value, so 3 gives [[[]]].
  deep.depth = 3;
  faults.install(Endpoint::ingest, deep);
  EXPECT_EQ(ingest(body()).body, R"({"ok":false,"error":[[[]]]})");
  EXPECT_EQ(summary().bundles, 3);

  // The notice comes on top of an answer that was served: the bundle is stored.
  FaultRule notice;
  notice.kind = FaultKind::notice;
  faults.install(Endpoint::ingest, notice);
  const std::string noticed = ingest(body()).body;
  // The notice text stands before the JSON, so the body as a whole no longer parses; the check
  // reads its start and end instead.
  EXPECT_TRUE(noticed.starts_with("\nNotice: Undefined index: plan in ")) << noticed;
  EXPECT_TRUE(noticed.ends_with("\n{\"ok\":true,\"saved\":1,\"fetched\":1}")) << noticed;
  EXPECT_EQ(summary().bundles, 4);

  faults.clear_all();
  // The rule is aimed at the registry, so list fails while the upload after it is still served.
  auto set = service.control(
      {"", "", {{"fault", "no-error"}, {"target", "companies"}, {"nth", "1"}, {"every", "1"}}});
  EXPECT_EQ(set.status, 200);
  EXPECT_EQ(list().body, R"({"ok":false})");
  EXPECT_EQ(ingest(body()).status, 200);
  EXPECT_EQ(service.control({"", "", {{"fault", "explode"}}}).status, 400);
  // Requests are counted from 1, so an nth of 0 is refused.
  EXPECT_EQ(service.control({"", "", {{"fault", "status"}, {"nth", "0"}}}).status, 400);
}

// The portal answers ok for an upload it kept only part of: the last voucher block is read but
// not stored (short-save), or not even read (short-fetch).
TEST_F(PortalSimTest, ShortFaultsKeepOneRecordFewerThanWasSent) {
  // Three vouchers whose ALTERIDs rise from `base`: the watermark shows which were stored.
  auto three = [](int base) {
    std::string xml;
    for (int i = 0; i < 3; ++i)
      xml += voucher_xml("g-" + std::to_string(i + 1), std::to_string(base + i));
    return envelope(xml);
  };
  const std::string two_ledgers = envelope("<LEDGER NAME=\"Cash\"></LEDGER><LEDGER></LEDGER>");
  struct Case {
    const char* fault;
    const char* data_type;
    std::string xml;
    std::string answer;
    int base;  // of the three vouchers sent; 0 for other uploads
  };
  // With short-save, fetched still shows the full number sent, while short-fetch lowers both
  // counts. An upload without records stays at zero instead of going negative. The second base
  // must lie above the first case's 12, or the watermark would not show what the second case
  // stored.
  const Case cases[] = {
      {"short-save", "vouchers", three(10), R"({"ok":true,"saved":2,"fetched":3})", 10},
      {"short-fetch", "vouchers", three(20), R"({"ok":true,"saved":2,"fetched":2})", 20},
      {"short-save", "ledgers", two_ledgers, R"({"ok":true,"saved":1,"fetched":2})", 0},
      {"short-fetch", "stock", envelope("<STOCKITEM></STOCKITEM>"),
       R"({"ok":true,"saved":0,"fetched":0})", 0},
      {"short-save", "vouchers", envelope(""), R"({"ok":true,"saved":0,"fetched":0})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.data_type);
    ASSERT_EQ(service.control({"", "", {{"fault", c.fault}}}).status, 200);
    // A first batch clears the vouchers of the case before, so the sizes below count this upload
    // only.
    Upload u = upload(c.xml, "1");
    u.data_type = c.data_type;
    EXPECT_EQ(ingest(u.body()).body, c.answer);
    if (c.base == 0) continue;
    auto vouchers = store.vouchers_of(acme.company_id);
    ASSERT_EQ(vouchers.size(), 2u);
    EXPECT_EQ(vouchers[0].guid, "g-1");
    EXPECT_EQ(vouchers[1].guid, "g-2");
    // With base 10 the watermark is 11: the dropped third voucher, with 12, must not raise it.
    EXPECT_EQ(summary().company.last_voucher_alterid, std::to_string(c.base + 1));
    // The rule hits the first upload only: the same upload again is kept whole.
    EXPECT_EQ(ingest(u.body()).body, R"({"ok":true,"saved":3,"fetched":3})");
  }
  // Five cases plus the repeated upload in the two voucher cases make seven; an upload cut short
  // still counts as a bundle.
  EXPECT_EQ(summary().bundles, 7);
  // Dropping a record makes sense only for uploads, so aiming this fault at the registry is
  // refused.
  EXPECT_EQ(service.control({"", "", {{"fault", "short-save"}, {"target", "companies"}}}).status,
            400);
}

TEST(PortalSimForms, ReadsUrlencodedAndMultipartForms) {
  // A repeated name keeps its last value, an empty value differs from a missing field, and an
  // escape cut off after one digit throws.
  FormFields form = parse_urlencoded("a=x+y&b=%C3%A9%26&empty=&a=last");
  EXPECT_EQ(form.get("a"), "last");
  EXPECT_EQ(form.get("b"), "\xC3\xA9&");
  EXPECT_EQ(form.get("empty"), "");
  EXPECT_FALSE(form.get("missing"));
  EXPECT_THROW(parse_urlencoded("a=%4"), FormError);

  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=\"abc\""), "abc");
  EXPECT_EQ(multipart_boundary("Multipart/Form-Data;boundary=OVSyncBnd1"), "OVSyncBnd1");
  EXPECT_FALSE(multipart_boundary("text/plain; boundary=abc"));
  // Text before the first boundary is skipped, and name is found even after filename. The line
  // break inside x belongs to its value, while the one before the next boundary does not.
  FormFields parts = parse_multipart(
      "preamble\r\n--b\r\nContent-Disposition: form-data; filename=\"f\"; name=\"x\"\r\n"
      "Content-Type: text/plain\r\n\r\nline 1\r\nline 2\r\n--b\r\nContent-Disposition: "
      "form-data; name=\"y\"\r\n\r\n\r\n--b--\r\n",
      "b");
  EXPECT_EQ(parts.get("x"), "line 1\r\nline 2");
  EXPECT_EQ(parts.get("y"), "");
  // The part has no Content-Disposition header and so no field name to store its value under.
  EXPECT_THROW(parse_multipart("--b\r\nContent-Type: x\r\n\r\nv\r\n--b--", "b"), FormError);
}

}  // namespace
}  // namespace orvane::portal_sim
