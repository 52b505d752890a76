/*
 * Maps option words to enumerators and back, tells by collection id whether a request falls under
 * a kind, and writes the chosen body into the HTTP response. The two name tables serve both
 * directions, so a new enumerator needs a row there as well as a case in the switch that handles
 * it. The HTTP status is not set here.
 */
#include "foreign_reply.h"

#include <string>
#include <utility>

namespace orvane::sim {
namespace {

// The empty name stands for none, so looking up an empty string succeeds; a caller that wants a
// real body must refuse it itself.
constexpr std::pair<ForeignBody, std::string_view> BODY_NAMES[] = {
    {ForeignBody::none, ""},
    {ForeignBody::blank, "blank"},
    {ForeignBody::response, "response"},
    {ForeignBody::html, "html"},
    {ForeignBody::gzip, "gzip"},
    {ForeignBody::empty_envelope, "empty-envelope"},
    {ForeignBody::long_envelope, "long-envelope"},
};

constexpr std::pair<ExportKind, std::string_view> KIND_NAMES[] = {
    {ExportKind::vouchers, "vouchers"}, {ExportKind::ledgers, "ledgers"},
    {ExportKind::stock, "stock"},       {ExportKind::companies, "companies"},
    {ExportKind::all, "all"},
};

constexpr std::string_view UNKNOWN_REQUEST =
    "<RESPONSE>Unknown Request, cannot be processed</RESPONSE>\r\n";

constexpr std::string_view WEB_PAGE =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head><meta charset=\"utf-8\"><title>Welcome</title></head>\n"
    "<body><h1>It works!</h1><p>This server is up and running.</p></body>\n"
    "</html>\n";

// "<ENVELOPE>\r\n</ENVELOPE>\r\n" as one gzip member.
constexpr unsigned char GZIP_MEMBER[] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                                         0x03, 0xB3, 0x71, 0xF5, 0x0B, 0x73, 0xF5, 0xF1, 0x0F,
                                         0x70, 0xB5, 0xE3, 0xE5, 0xB2, 0xD1, 0x47, 0xE2, 0x00,
                                         0x00, 0xE9, 0xCE, 0x7D, 0x90, 0x19, 0x00, 0x00, 0x00};

}  // namespace

std::optional<ForeignBody> foreign_body_named(std::string_view name) {
  for (auto [body, text] : BODY_NAMES)
    if (name == text) return body;
  return std::nullopt;
}

std::string_view foreign_body_name(ForeignBody body) {
  for (auto [b, text] : BODY_NAMES)
    if (b == body) return text;
  return "?";
}

std::optional<ExportKind> export_kind_named(std::string_view name) {
  for (auto [kind, text] : KIND_NAMES)
    if (name == text) return kind;
  return std::nullopt;
}

std::string_view export_kind_name(ExportKind kind) {
  for (auto [k, text] : KIND_NAMES)
    if (k == kind) return text;
  return "?";
}

// Ids are compared exactly and with case, so "ovled" is not a ledger request.
bool is_of_kind(std::string_view collection, ExportKind kind) {
  switch (kind) {
    case ExportKind::vouchers:
      return collection == "OVAllVch";
    case ExportKind::ledgers:
      return collection == "OVLed";
    case ExportKind::stock:
      return collection == "OVStk";
    case ExportKind::companies:
      return collection == "OVCo";
    case ExportKind::all:
      return true;
  }
  return false;
}

void deliver_foreign_body(httplib::Response& response, ForeignBody body) {
  switch (body) {
    // None is answered like blank, so a caller that wants the normal reply must test for none
    // before calling.
    case ForeignBody::none:
    case ForeignBody::blank:
      response.set_content("", "text/xml");
      return;
    case ForeignBody::response:
      response.set_content(std::string(UNKNOWN_REQUEST), "text/xml");
      return;
    case ForeignBody::html:
      response.set_content(std::string(WEB_PAGE), "text/html; charset=utf-8");
      return;
    case ForeignBody::gzip:
      // The length is passed because the member contains zero bytes, at which a plain C string
      // would end. No Content-Encoding is set here, so the compressed bytes arrive labelled as XML
      // text.
      response.set_content(reinterpret_cast<const char*>(GZIP_MEMBER), sizeof GZIP_MEMBER,
                           "text/xml");
      return;
    case ForeignBody::empty_envelope:
      response.set_content("<ENVELOPE>\r\n</ENVELOPE>\r\n", "text/xml");
      return;
    case ForeignBody::long_envelope: {
      // The size is tested before each 40-byte line, so the text passes the limit by less than a
      // line: 12 bytes and 6554 lines make 262172, and the closing tag brings the body to 262185.
      std::string text = "<ENVELOPE>\r\n";
      while (text.size() < 256 * 1024) text += "<REMARK>Nothing to list here.</REMARK>\r\n";
      response.set_content(text + "</ENVELOPE>\r\n", "text/xml");
      return;
    }
  }
}

}  // namespace orvane::sim
