// portal-sim's payload decoding on any bytes: Base64, AES-256-GCM and gzip either decode or
// refuse (DecodeError or nothing), never more; what a client encodes decodes to the same bytes,
// and a payload cut short or altered is refused. The bundle reader and the voucher scan of the
// stored text agree with the agent's own scanner.
// Input: one byte choosing the cut, then the bytes.
// fuzz-max-len: 4096
#include <openssl/evp.h>
#include <zlib.h>

#include <memory>
#include <string>

#include "bundle_content.h"
#include "fuzz_check.h"
#include "payload_decoding.h"
#include "tally/reply_scanner.h"
#include "tally/voucher_batches.h"

namespace {

namespace sim = orvane::portal_sim;

std::string gzip(std::string_view bytes) {
  z_stream zs{};
  FUZZ_CHECK(deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK);
  std::string out(deflateBound(&zs, bytes.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  FUZZ_CHECK(deflate(&zs, Z_FINISH) == Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// nonce | ciphertext | tag under the SHA-256 of the secret.
std::string seal(std::string_view plain, std::string_view secret, std::string_view nonce) {
  const std::string key = sim::sha256(secret);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  std::string out(nonce);
  out.resize(12 + plain.size() + 16);
  auto* const bytes = reinterpret_cast<unsigned char*>(out.data());
  int n = 0;
  FUZZ_CHECK(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                reinterpret_cast<const unsigned char*>(key.data()), bytes) == 1);
  FUZZ_CHECK(EVP_EncryptUpdate(ctx.get(), bytes + 12, &n,
                               reinterpret_cast<const unsigned char*>(plain.data()),
                               static_cast<int>(plain.size())) == 1);
  FUZZ_CHECK(EVP_EncryptFinal_ex(ctx.get(), bytes + 12 + n, &n) == 1);
  FUZZ_CHECK(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, bytes + 12 + plain.size()) ==
             1);
  return out;
}

void check_base64(std::string_view bytes) {
  if (const auto decoded = sim::base64_decode(bytes))
    FUZZ_CHECK(sim::base64_encode(*decoded) == bytes);
  const std::string encoded = sim::base64_encode(bytes);
  FUZZ_CHECK(sim::base64_decode(encoded) == std::string(bytes));
}

void check_aes_gcm(std::string_view bytes, std::size_t cut) {
  (void)sim::aes_gcm_open(bytes, "secret");
  const std::string nonce = (std::string(bytes.substr(0, 12)) + std::string(12, 'n')).substr(0, 12);
  const std::string sealed = seal(bytes, "sk_1", nonce);
  FUZZ_CHECK(sim::aes_gcm_open(sealed, "sk_1") == std::string(bytes));
  FUZZ_CHECK(!sim::aes_gcm_open(sealed, "sk_2"));
  FUZZ_CHECK(!sim::aes_gcm_open(std::string_view(sealed).substr(0, cut % sealed.size()), "sk_1"));
  std::string altered = sealed;
  altered[cut % altered.size()] ^= 0x01;
  FUZZ_CHECK(!sim::aes_gcm_open(altered, "sk_1"));
}

void check_gunzip(std::string_view bytes, std::size_t cut) {
  try {
    (void)sim::gunzip_member(bytes);
  } catch (const sim::DecodeError&) {
  }
  const std::string member = gzip(bytes);
  FUZZ_CHECK(sim::gunzip_member(member) == bytes);
  bool refused = false;
  try {
    (void)sim::gunzip_member(std::string_view(member).substr(0, cut % member.size()));
  } catch (const sim::DecodeError&) {
    refused = true;
  }
  FUZZ_CHECK(refused);
}

// Both scanners follow the same pattern, but the agent's also counts a non-ASCII byte after
// "<VOUCHER" as a word character; inputs with one are left out of the comparison.
bool has_non_ascii_after_voucher_tag(std::string_view text) {
  for (std::size_t p = text.find("<VOUCHER"); p != std::string_view::npos;
       p = text.find("<VOUCHER", p + 1))
    if (p + 8 < text.size() && static_cast<unsigned char>(text[p + 8]) >= 0x80) return true;
  return false;
}

void check_bundle(std::string_view bytes) {
  try {
    (void)sim::parse_bundle(bytes, "17");
  } catch (const sim::DecodeError&) {
  }
  const auto blocks = sim::voucher_blocks(bytes);
  if (!has_non_ascii_after_voucher_tag(bytes))
    FUZZ_CHECK(blocks.size() == orvane::count_vouchers(bytes));
  for (std::string_view block : blocks) {
    const sim::VoucherRow row = sim::voucher_row(block);
    FUZZ_CHECK(row.xml == block);
  }
  (void)sim::count_elements(bytes, "LEDGER");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = orvane::fuzz::as_text(data, size);
  const std::size_t cut = orvane::fuzz::take_byte(bytes);
  check_base64(bytes);
  check_aes_gcm(bytes, cut);
  check_gunzip(bytes, cut);
  check_bundle(bytes);
  return 0;
}
