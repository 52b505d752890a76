// The buffers of an upload are kept from batch to batch: every body the workspace prepares must
// be what a fresh build_upload_body makes of the same bundle, whatever the sizes before it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "envelope_decoding.h"
#include "portal/bundle_json.h"
#include "portal/upload_envelope.h"

namespace orvane {
namespace {

TEST(UploadWorkspace, EachBodyIsWhatAFreshBuildMakesOfItsBundle) {
  struct Case {
    bool compress, encrypt;
    const char* secret;
  };
  const Case cases[] = {
      {true, true, "s"}, {true, false, "s"}, {false, true, "s"}, {false, false, ""}};
  const auto now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 4};
  for (const Case& c : cases) {
    UploadWorkspace workspace;
    const UploadIdentity who{"9", "K", c.secret, c.compress, c.encrypt};
    // Large, then small, then larger still: no byte of an earlier batch may show.
    for (std::size_t length : {70000, 0, 3, 5001, 200000}) {
      SCOPED_TRACE(testing::Message() << length << " " << c.compress << c.encrypt << c.secret);
      const std::string xml(length, static_cast<char>('a' + length % 26));
      const std::vector<std::string_view> pieces = {"<ENVELOPE>", xml, "</ENVELOPE>"};
      workspace.prepare(who, "vouchers", pieces, {{"is_first", "0"}}, now);
      const UploadBody& upload = workspace.prepared();
      const std::string bundle = build_bundle("9", "vouchers", pieces, now);
      const auto fields = test::parse_multipart(upload.body, upload.boundary);
      const UploadBody fresh =
          build_upload_body("9", "K", bundle, c.compress, c.encrypt, c.secret, {{"is_first", "0"}});
      const auto fresh_fields = test::parse_multipart(fresh.body, fresh.boundary);
      ASSERT_EQ(fields.size(), fresh_fields.size());
      for (std::size_t f = 0; f < fields.size(); ++f) {
        EXPECT_EQ(fields[f].first, fresh_fields[f].first);
        if (fields[f].first != "payload") {
          EXPECT_EQ(fields[f].second, fresh_fields[f].second);
        }
      }
      std::string bytes = test::base64_decode(fields[4].second);
      const bool sealed = c.encrypt && *c.secret != '\0';
      if (sealed) bytes = test::open_sealed(bytes, c.secret).value_or("tag does not verify");
      if (c.compress) bytes = test::gunzip(bytes);
      EXPECT_EQ(bytes, bundle);
      // Only the nonce and the gzip time may differ.
      if (!sealed && !c.compress) {
        EXPECT_EQ(upload.body, fresh.body);
      }
    }
  }
}

}  // namespace
}  // namespace orvane
