// portal-sim's form readers on any request: the boundary from a Content-Type line, the
// multipart body and the URL-encoded body fail only with FormError; and forms written the way a
// client writes them read back as written.
// Input: the Content-Type line, a line feed, then the body.
// fuzz-max-len: 4096
// fuzz-dict: form.dict
#include <string>
#include <vector>

#include "form_parsing.h"
#include "fuzz_check.h"

namespace {

namespace sim = orvane::portal_sim;

void read_as_received(std::string_view content_type, std::string_view body) {
  if (const auto boundary = sim::multipart_boundary(content_type)) {
    FUZZ_CHECK(!boundary->empty() && boundary->size() <= 70);
    try {
      const sim::FormFields form = sim::parse_multipart(body, *boundary);
      for (const sim::FormField& field : form.all())
        FUZZ_CHECK(body.find(field.value) != std::string_view::npos);
    } catch (const sim::FormError&) {
    }
  }
  try {
    (void)sim::parse_urlencoded(body);
  } catch (const sim::FormError&) {
  }
}

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

void check_same(const std::vector<sim::FormField>& read,
                const std::vector<sim::FormField>& written) {
  FUZZ_CHECK(read.size() == written.size());
  for (std::size_t i = 0; i < read.size(); ++i)
    FUZZ_CHECK(read[i].name == written[i].name && read[i].value == written[i].value);
}

// Fields cut from the body at each "&" (name and value at the first "="), written as a client
// writes them, both ways, and read back.
void read_back_as_written(std::string_view body) {
  const std::string boundary = "----OrvaneBoundary7d3f";
  std::vector<sim::FormField> fields;
  for (std::size_t pos = 0; pos <= body.size();) {
    const std::size_t end = std::min(body.find('&', pos), body.size());
    const std::string_view pair = body.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = std::min(pair.find('='), pair.size());
    std::string name(pair.substr(0, eq));
    std::erase_if(name, [](char c) { return c == '"' || c == '\r' || c == '\n'; });
    std::string value(pair.substr(std::min(eq + 1, pair.size())));
    if (value.find("\r\n--" + boundary) != std::string::npos) continue;  // cannot be written
    fields.push_back({std::move(name), std::move(value)});
  }

  std::string multipart, urlencoded;
  for (const auto& [name, value] : fields) {
    multipart += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                 "\"\r\n\r\n" + value + "\r\n";
    if (!urlencoded.empty()) urlencoded += '&';
    urlencoded += percent_encoded(name) + "=" + percent_encoded(value);
  }
  multipart += "--" + boundary + "--";
  check_same(sim::parse_multipart(multipart, boundary).all(), fields);
  check_same(sim::parse_urlencoded(urlencoded).all(), fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = orvane::fuzz::as_text(data, size);
  const std::size_t line_end = std::min(input.find('\n'), input.size());
  const std::string_view body = input.substr(std::min(line_end + 1, input.size()));
  read_as_received(input.substr(0, line_end), body);
  read_back_as_written(body);
  return 0;
}
