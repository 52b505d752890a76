#include <gtest/gtest.h>

#include <string>

#include "portal/upload_envelope.h"

namespace orvane {
namespace {

TEST(Boundary, IsPrefixAndEightHexDigitsOfMd5OfTheFirst16Bytes) {
  // MD5("") = d41d8cd9..., MD5("abc") = 900150983cd2...
  EXPECT_EQ(multipart_boundary(""), "OVSyncBndd41d8cd9");
  EXPECT_EQ(multipart_boundary("abc"), "OVSyncBnd90015098");
  EXPECT_EQ(multipart_boundary("0123456789abcdefANYTHING"),
            multipart_boundary("0123456789abcdefelse"));
  EXPECT_NE(multipart_boundary("0123456789abcdeX"), multipart_boundary("0123456789abcdef"));
  EXPECT_EQ(multipart_boundary("abc").size(), 17u);
}

TEST(Boundary, IsTheSameForEveryPlainUploadAndDiffersForSealedOnes) {
  const std::string a = base64_encode(build_bundle("1", "ledgers", "<A/>"));
  const std::string b = base64_encode(build_bundle("1", "stock", "<B/>"));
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
  const std::string body = multipart_body("B", {{"uid", "9"}, {"payload", "x\r\ny"}});
  EXPECT_EQ(body,
            "--B\r\nContent-Disposition: form-data; name=\"uid\"\r\n\r\n9\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"payload\"\r\n\r\nx\r\ny\r\n"
            "--B--");
}

std::size_t count_parts(const std::string& body, const std::string& boundary) {
  std::size_t count = 0;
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

}  // namespace
}  // namespace orvane
