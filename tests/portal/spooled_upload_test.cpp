// An upload built piece by piece in a spool file must be the upload send_bundle makes of the same
// text: the same form fields around a payload that decodes to the same bundle, whatever pieces
// the text comes in and however the payload is made.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "envelope_decoding.h"
#include "portal/bundle_json.h"
#include "portal/spooled_upload.h"
#include "portal/upload_envelope.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

const auto kNow =
    std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + std::chrono::microseconds{17};

// A ledger list with every byte the escaping treats apart: quotes, backslashes, control
// characters, non-ASCII letters and bytes that are no UTF-8, long enough for several steps.
std::string odd_ledger_list(std::size_t ledgers) {
  std::string xml = "<ENVELOPE>\r\n <BODY>\r\n";
  for (std::size_t i = 0; i < ledgers; ++i) {
    xml += "  <LEDGER NAME=\"Gupta &amp; Co " + std::to_string(i) + "\">\r\n";
    xml += "   <PARENT>Sundry \"Debtors\" \\ \t\x01\x1f Müller ₹</PARENT>\r\n";
    xml += "   <NARRATION>caf\xE9 \x81\x9d\xff</NARRATION>\r\n  </LEDGER>\r\n";
  }
  return xml + " </BODY>\r\n</ENVELOPE>\r\n";
}

struct Case {
  const char* name;
  bool compress, encrypt;
  const char* secret;
  std::size_t piece;  // the size of the pieces the text arrives in
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class SpooledUploadBody : public ::testing::TestWithParam<Case> {};

TEST_P(SpooledUploadBody, IsTheFormSendBundleMakesOfTheSameText) {
  const Case& c = GetParam();
  const std::string xml = odd_ledger_list(4000);  // about 500 KB
  const std::string_view xml_whole[] = {xml};
  const FormFields extra;
  const UploadBody whole =
      build_upload_body("9", "K", build_bundle("9", "ledgers", xml_whole, kNow), c.compress,
                        c.encrypt, c.secret, extra);

  test::TempDir dir;
  SpooledUpload spooled(dir.path(), "ledgers upload spool",
                        {"9", "K", c.secret, c.compress, c.encrypt}, "ledgers", kNow);
  for (std::size_t at = 0; at < xml.size(); at += c.piece)
    spooled.add_xml(std::string_view(xml).substr(at, c.piece));
  spooled.finish(extra);
  std::string body(spooled.body_size(), '\0');
  spooled.read_body(0, body.data(), body.size());

  const auto fields = test::parse_multipart(body, spooled.boundary());
  const auto whole_fields = test::parse_multipart(whole.body, whole.boundary);
  ASSERT_EQ(fields.size(), 5u);
  ASSERT_EQ(whole_fields.size(), 5u);
  for (std::size_t f = 0; f < fields.size(); ++f) {
    EXPECT_EQ(fields[f].first, whole_fields[f].first);
    if (fields[f].first != "payload") {
      EXPECT_EQ(fields[f].second, whole_fields[f].second);
    }
  }
  const std::string& payload = fields[4].second;
  EXPECT_EQ(spooled.boundary(), multipart_boundary(payload));
  std::string bytes = test::base64_decode(payload);
  const bool sealed = c.encrypt && *c.secret != '\0';
  EXPECT_EQ(fields[2].second, sealed ? "1" : "0");
  if (sealed) bytes = test::open_sealed(bytes, c.secret).value_or("tag does not verify");
  if (c.compress) {
    // The header as write_gzip_member writes it (its time aside).
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x1f\x8b\x08\x00", 4));
    EXPECT_EQ(bytes.substr(8, 2), std::string("\x00\xff", 2));
    bytes = test::gunzip(bytes);
  }
  EXPECT_EQ(bytes, build_bundle("9", "ledgers", xml_whole, kNow));
  // Without a nonce or a gzip time nothing may differ.
  if (!sealed && !c.compress) {
    EXPECT_EQ(body, whole.body);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, SpooledUploadBody,
    ::testing::Values(Case{"compressed_and_sealed", true, true, "secret", 65536},
                      Case{"compressed_in_pieces_of_one_to_a_few_bytes", true, true, "secret", 7},
                      Case{"compressed_only", true, false, "secret", 300000},
                      Case{"sealed_only", false, true, "secret", 4096},
                      Case{"plain", false, false, "", 1000000},
                      Case{"empty_secret_is_not_sealed", true, true, "", 65536}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpooledUploadBody, ReadsOfAnySliceGiveTheSameBytes) {
  test::TempDir dir;
  SpooledUpload spooled(dir.path(), "stock upload spool", {"9", "K", "s", true, true}, "stock",
                        kNow);
  spooled.add_xml(odd_ledger_list(500));
  spooled.finish({{"is_first", "1"}});
  std::string whole(spooled.body_size(), '\0');
  spooled.read_body(0, whole.data(), whole.size());
  EXPECT_TRUE(whole.ends_with("name=\"is_first\"\r\n\r\n1\r\n--" + spooled.boundary() + "--"));
  for (std::size_t step : {1u, 13u, 4096u}) {
    std::string pieces;
    for (std::uint64_t at = 0; at < whole.size(); at += step) {
      std::string piece(std::min<std::uint64_t>(step, whole.size() - at), '\0');
      spooled.read_body(at, piece.data(), piece.size());
      pieces += piece;
    }
    EXPECT_EQ(pieces, whole) << step;
  }
}

}  // namespace
}  // namespace orvane
