/*
 * Checks the upload body from its parts to the whole: the boundary, the list of fields, the joined
 * multipart text, and then build_upload_body against those same steps done one at a time. The
 * boundary is derived from the payload text, so a payload has to be final before its boundary is
 * computed. The helpers in envelope_decoding.h undo the body, which shows that the bundle comes
 * back and not just that two ways of building agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "envelope_decoding.h"
#include "portal/bundle_json.h"
#include "portal/payload_crypto.h"
#include "portal/support/whole_payload_steps.h"
#include "portal/upload_envelope.h"

namespace orvane {
namespace {

using test::compress_data;
using test::encrypt_aes_gcm;
using test::multipart_body;

TEST(Boundary, IsPrefixAndEightHexDigitsOfMd5OfTheFirst16Bytes) {
  // MD5("") = d41d8cd9..., MD5("abc") = 900150983cd2...
  EXPECT_EQ(multipart_boundary(""), "OVSyncBndd41d8cd9");
  EXPECT_EQ(multipart_boundary("abc"), "OVSyncBnd90015098");
  EXPECT_EQ(multipart_boundary("0123456789abcdefANYTHING"),
            multipart_boundary("0123456789abcdefelse"));
  // The two differ in the sixteenth character, the last one that is hashed.
  EXPECT_NE(multipart_boundary("0123456789abcdeX"), multipart_boundary("0123456789abcdef"));
  EXPECT_EQ(multipart_boundary("abc").size(), 17u);
}

TEST(Boundary, IsTheSameForEveryPlainUploadAndDiffersForSealedOnes) {
  const std::string a = base64_encode(build_bundle("1", "ledgers", "<A/>"));
  const std::string b = base64_encode(build_bundle("1", "stock", "<B/>"));
  // 16 characters of Base64 stand for 12 bytes, so bundles that begin with the same 12 bytes share
  // a boundary whatever follows. In a sealed payload those 12 bytes are the nonce, fresh for each
  // call, so even the same text under the same secret gets another boundary.
  EXPECT_EQ(a.substr(0, 16), b.substr(0, 16));
  EXPECT_EQ(multipart_boundary(a), multipart_boundary(b));
  EXPECT_TRUE(base64_encode(compress_data("x")).starts_with("H4sI"));  // 1F 8B 08
  EXPECT_NE(multipart_boundary(encrypt_aes_gcm("x", "k")),
            multipart_boundary(encrypt_aes_gcm("x", "k")));
}

TEST(UploadForm, FieldsComeInOrderAndExtrasReplaceInPlace) {
  using Fields = FormFieldViews;
  EXPECT_EQ(upload_form_fields("9", "K", "1", "1", "P", {}),
            (Fields{{"uid", "9"}, {"key", "K"}, {"enc", "1"}, {"cmp", "1"}, {"payload", "P"}}));
  EXPECT_EQ(upload_form_fields("9", "K", "0", "1", "P", {{"is_first", "1"}}).back(),
            (std::pair<std::string_view, std::string_view>{"is_first", "1"}));
  // uid keeps its first place with the new value. is_first is not among the standard fields and
  // goes to the end, where its second value replaces the first.
  EXPECT_EQ(upload_form_fields("9", "K", "0", "1", "P",
                               {{"is_first", "0"}, {"uid", "77"}, {"is_first", "1"}}),
            (Fields{{"uid", "77"},
                    {"key", "K"},
                    {"enc", "0"},
                    {"cmp", "1"},
                    {"payload", "P"},
                    {"is_first", "1"}}));
}

TEST(UploadForm, BodyJoinsPartsWithCrLfAndEndsAtTheClosingDelimiter) {
  // The line break within the value goes through unescaped, and no CR LF follows the closing
  // delimiter.
  const std::string body = multipart_body("B", {{"uid", "9"}, {"payload", "x\r\ny"}});
  EXPECT_EQ(body,
            "--B\r\nContent-Disposition: form-data; name=\"uid\"\r\n\r\n9\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"payload\"\r\n\r\nx\r\ny\r\n"
            "--B--");
}

std::size_t count_parts(const std::string& body, const std::string& boundary) {
  std::size_t count = 0;
  // The closing delimiter has "--" after the boundary instead of CR LF, so it is not counted.
  const std::string opener = "--" + boundary + "\r\n";
  for (auto at = body.find(opener); at != std::string::npos; at = body.find(opener, at + 1))
    ++count;
  return count;
}

TEST(UploadForm, LedgersHaveFivePartsAndVoucherBatchesSix) {
  const FormFields none;
  const FormFields first{{"is_first", "1"}};
  for (const FormFields* extra : {&none, &first}) {
    const std::string body =
        multipart_body("OVSyncBnd12345678", upload_form_fields("9", "K", "1", "1", "QUJD", *extra));
    EXPECT_EQ(count_parts(body, "OVSyncBnd12345678"), 5 + extra->size());
    EXPECT_TRUE(body.ends_with("\r\n--OVSyncBnd12345678--"));
  }
}

// build_upload_body seals the payload in place and encodes it straight into the body: its
// result must be what the single steps give, for every switch, for payloads whose Base64 ends
// in each way and crosses the encoder's buffer, and with an extra field replacing the payload.
TEST(UploadBody, IsWhatTheSingleStepsMakeOfTheBundle) {
  struct Case {
    bool compress, encrypt;
    const char* secret;
  };
  // The last two ask for encryption with an empty secret, which leaves the payload unsealed and
  // enc at 0.
  const Case cases[] = {{true, true, "s"},   {true, false, "s"}, {false, true, "s"},
                        {false, false, "s"}, {true, true, ""},   {false, true, ""}};
  // 5000 to 5002 are three lengths in a row, so the uncompressed bundles leave the remainders 0, 1
  // and 2 modulo 3 and end in each kind of padding.
  for (std::size_t length : {0, 1, 2, 3, 5000, 5001, 5002}) {
    const std::string bundle = build_bundle("9", "ledgers", std::string(length, 'x'));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << length << " " << c.compress << c.encrypt << c.secret);
      const UploadBody upload =
          build_upload_body("9", "K", bundle, c.compress, c.encrypt, c.secret, {{"is_first", "0"}});
      const auto fields = test::parse_multipart(upload.body, upload.boundary);
      ASSERT_EQ(fields.size(), 6u);
      const std::string& payload = fields[4].second;
      EXPECT_EQ(upload.boundary, multipart_boundary(payload));
      EXPECT_EQ(upload.body,
                multipart_body(upload.boundary,
                               upload_form_fields("9", "K", fields[2].second, fields[3].second,
                                                  payload, {{"is_first", "0"}})));
      const bool sealed = c.encrypt && *c.secret != '\0';
      EXPECT_EQ(fields[2].second, sealed ? "1" : "0");
      EXPECT_EQ(fields[3].second, c.compress ? "1" : "0");
      std::string bytes = test::base64_decode(payload);
      EXPECT_EQ(base64_encode(bytes), payload);
      // The seal comes off before the gzip, since the data was compressed first and sealed
      // afterwards.
      if (sealed) bytes = test::open_sealed(bytes, c.secret).value_or("tag does not verify");
      if (c.compress) bytes = test::gunzip(bytes);
      EXPECT_EQ(bytes, bundle);
    }
  }
  const UploadBody replaced = build_upload_body("9", "K", build_bundle("9", "ledgers", "x"), true,
                                                true, "s", {{"payload", "mine"}});
  const auto fields = test::parse_multipart(replaced.body, replaced.boundary);
  // Five fields and not six: the extra took the payload's place.
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[4], (std::pair<std::string, std::string>{"payload", "mine"}));
}

}  // namespace
}  // namespace orvane
