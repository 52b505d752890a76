#pragma once
// Reading the two kinds of form the agent posts, written here rather than taken from the HTTP
// library so that the simulator sees the body exactly as the agent built it.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::portal_sim {

class FormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FormField {
  std::string name;
  std::string value;
};

class FormFields {
 public:
  FormFields() = default;
  explicit FormFields(std::vector<FormField> fields) : fields_(std::move(fields)) {}
  // The last value given for the name, as a form handler on the web usually sees it.
  std::optional<std::string> get(std::string_view name) const;
  std::string get_or(std::string_view name, std::string fallback) const;
  const std::vector<FormField>& all() const { return fields_; }

 private:
  std::vector<FormField> fields_;
};

// The boundary parameter of a "multipart/form-data; boundary=..." content type.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// Parts between "--boundary" delimiters up to the closing "--boundary--"; each part must carry
// a Content-Disposition of form-data with a name. Throws FormError on any other shape.
FormFields parse_multipart(std::string_view body, std::string_view boundary);

// name=value pairs joined by "&"; "+" is a space and "%XX" a byte. A "%" not followed by two
// hexadecimal digits is an error.
FormFields parse_urlencoded(std::string_view body);

}  // namespace orvane::portal_sim
