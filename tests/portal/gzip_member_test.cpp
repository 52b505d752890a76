/*
 * Checks the gzip members that compress_data makes, both byte by byte at the header and trailer
 * and by inflating them again with zlib. Generators with fixed seeds make the larger inputs, so a
 * failure repeats with the same data.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <string>

#include "portal/envelope_decoding.h"
#include "portal/support/whole_payload_steps.h"
#include "portal/upload_envelope.h"

namespace orvane {
namespace {

std::uint32_t le32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  // Starts at the highest byte, so the bytes 04 03 02 01 read as 0x01020304.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

using test::compress_data;
using test::gunzip;

std::string sample_text(std::size_t size) {
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < size)
    text += "<VOUCHER REMOTEID=\"" + std::to_string(rng()) + "\">\r\n  <AMOUNT>" +
            std::to_string(rng() % 100000) + ".00</AMOUNT>\r\n";
  text.resize(size);
  return text;
}

TEST(GzipMember, HasOurTenByteHeaderAndTrailer) {
  const std::string data = sample_text(100000);
  const std::string member = compress_data(data, 0x01020304);
  ASSERT_GT(member.size(), 18u);
  // The length 10 is given because the header holds zero bytes, at which a plain C string would
  // end. Bytes 4 to 7 are the time stamp, lowest byte first.
  EXPECT_EQ(member.substr(0, 10), std::string("\x1f\x8b\x08\x00\x04\x03\x02\x01\x00\xff", 10));
  EXPECT_EQ(le32(member, member.size() - 8),
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  EXPECT_EQ(le32(member, member.size() - 4), data.size());
  EXPECT_LT(member.size(), data.size() / 2);
  EXPECT_EQ(gunzip(member), data);
}

TEST(GzipMember, StampsTheCurrentTime) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const std::string member = compress_data("abc");
  // The clock was read before compressing, so the stamp may be a little later; five seconds leave
  // room for a slow run.
  EXPECT_LE(std::abs(static_cast<long long>(le32(member, 4)) - now), 5);
}

TEST(GzipMember, RoundTripsEmptyAndIncompressibleData) {
  std::string noise(70000, '\0');
  std::mt19937 rng(1);
  for (char& c : noise) c = static_cast<char>(rng());
  for (const std::string& data : {std::string(), noise, std::string("\xC3\xA9")}) {
    const std::string member = compress_data(data);
    EXPECT_EQ(gunzip(member), data);
    EXPECT_EQ(le32(member, member.size() - 4), data.size());
  }
}

}  // namespace
}  // namespace orvane
