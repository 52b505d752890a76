#pragma once
// Replies that are not Tally's envelope, with HTTP 200 all the same: what the agent meets when
// another program listens on Tally's port or Tally refuses a request it cannot read; and an
// empty envelope in place of the data.
#include <httplib.h>

#include <optional>
#include <string_view>

namespace orvane::sim {

enum class ForeignBody {
  none,
  blank,     // an empty body
  response,  // <RESPONSE>Unknown Request, cannot be processed</RESPONSE>, Tally's bare refusal
  html,      // a small web page, as a web server on the port would send
  gzip,      // a gzip member: compressed bytes where XML text was expected
  // Tally's complete answer for an empty collection, even for an open company that has data:
  // the one body here that is a whole export.
  empty_envelope,
  // A whole envelope of 256 KB that holds remarks and no record: as long as a real list, with
  // nothing in it.
  long_envelope,
};

// The export requests a foreign body answers, by their collection.
enum class ExportKind { vouchers, ledgers, stock, companies, all };

// "" names none; "blank", "response", "html", "gzip", "empty-envelope", "long-envelope".
std::optional<ForeignBody> foreign_body_named(std::string_view name);
std::string_view foreign_body_name(ForeignBody body);
// "vouchers", "ledgers", "stock", "companies", "all".
std::optional<ExportKind> export_kind_named(std::string_view name);
std::string_view export_kind_name(ExportKind kind);

// Whether a request for the collection id is of the kind; "all" takes every export request.
bool is_of_kind(std::string_view collection, ExportKind kind);

void deliver_foreign_body(httplib::Response& response, ForeignBody body);

}  // namespace orvane::sim
