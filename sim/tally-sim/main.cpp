// tally-sim: answers Tally's XML export requests on loopback from a generated dataset.
// Usage: see "tally-sim --help" and the README.
#include <httplib.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "dataset.h"
#include "server.h"

namespace {

// Printed as it stands by --help. The defaults quoted here are plain text, so a default changed in
// Options or ReplyFaults has to be changed here by hand too.
constexpr const char* USAGE = R"(tally-sim: a stand-in for Tally's XML-over-HTTP interface

  --port N             port on 127.0.0.1 (0 picks a free one; default 9000)
  --seed N             seed of the generated data (default 1)
  --companies N        companies (default 4)
  --vouchers N         vouchers per company (default 200)
  --ledgers N          ledgers per company (default 20)
  --stock N            stock items per company with inventory (default 10)
  --repetitive         every voucher the same sale (only numbers, GUIDs and amounts differ),
                       so that a history compresses about 50:1
  --closed NAME        the company starts closed (may be repeated)
  --encoding E         utf-8 (default), windows-1252, utf-16 (little-endian with the
                       byte-order mark) or utf-16-nobom
  --fail STATUS        answer every export request with this HTTP status
  --drop FRACTION      send this share of each reply, then close the connection
  --stall SECONDS      send nothing for this long ...
  --stall-after BYTES  ... once this many bytes of the reply are out (default 0)
  --trickle SECONDS    spread each reply over this long ...
  --trickle-pause S    ... in pieces never further apart than this (default 0.25)
  --stray-alterid N    write "<ALTERID>N</ALTERID>" after the first voucher of a reply
  --last-closer TEXT   close the last voucher of a reply with TEXT, e.g. "</voucher>"
  --body B             answer with a body that is not Tally's envelope: blank, response,
                       html or gzip ...
  --body-target K      ... to the requests for vouchers (default), ledgers, stock,
                       companies or all

The first line on standard output is "listening on http://127.0.0.1:PORT".
Control while running: POST /control?action=... (see the README).
)";

// A flag given twice keeps its last value, except --closed, which adds a name each time.
struct Options {
  int port = 9000;
  std::uint64_t seed = 1;
  orvane::sim::DatasetSizes sizes;
  std::vector<std::string> closed;
  orvane::sim::ReplyFaults faults;
};

// Ends the program with status 2, apart from the 1 for a port that cannot be opened. Because it
// never returns, callers may use a checked optional or number right after it without an else.
[[noreturn]] void fail_usage(const std::string& text) {
  std::cerr << "tally-sim: " << text << "\n(try --help)\n";
  std::exit(2);
}

// Takes the whole text as one number or ends the program. from_chars stops at the first character
// it cannot use, so "12x" leaves end short of the text's end and is refused, as are an empty text,
// a leading plus sign, a minus sign for an unsigned type and a value too large for the type.
template <typename Number>
Number parse_number(std::string_view flag, std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    fail_usage(std::string(flag) + " needs a number, not '" + std::string(text) + "'");
  return value;
}

// Walks the arguments from left to right, taking a flag and, unless it is --help, -h or
// --repetitive, the argument after it as its value. So "--port 0 --closed A --closed B" runs the
// loop three times. The first error ends the program, and a --help behind it is not reached.
Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::cout << USAGE;
      std::exit(0);
    }
    if (flag == "--repetitive") {
      options.sizes.repetitive = true;
      continue;
    }
    // Flags without a value are dealt with above, so from here on one is required; an unknown flag
    // at the very end is thus reported as lacking its value.
    if (i + 1 >= argc) fail_usage("missing value after " + std::string(flag));
    const std::string_view value = argv[++i];
    if (flag == "--port")
      options.port = parse_number<int>(flag, value);
    else if (flag == "--seed")
      options.seed = parse_number<std::uint64_t>(flag, value);
    else if (flag == "--companies")
      options.sizes.companies = parse_number<unsigned>(flag, value);
    else if (flag == "--vouchers")
      options.sizes.vouchers = parse_number<unsigned>(flag, value);
    else if (flag == "--ledgers")
      options.sizes.ledgers = parse_number<unsigned>(flag, value);
    else if (flag == "--stock")
      options.sizes.stock_items = parse_number<unsigned>(flag, value);
    else if (flag == "--closed")
      options.closed.emplace_back(value);
    else if (flag == "--encoding") {
      const auto encoding = orvane::sim::reply_encoding_named(value);
      if (!encoding) fail_usage("--encoding is utf-8, windows-1252, utf-16 or utf-16-nobom");
      options.faults.encoding = *encoding;
    } else if (flag == "--body") {
      const auto body = orvane::sim::foreign_body_named(value);
      // The empty text names ForeignBody::none in the table, so the lookup accepts it and the
      // second test is what refuses it here.
      if (!body || value.empty())
        fail_usage("--body is blank, response, html, gzip, empty-envelope or long-envelope");
      options.faults.body = *body;
    } else if (flag == "--body-target") {
      const auto target = orvane::sim::export_kind_named(value);
      if (!target) fail_usage("--body-target is vouchers, ledgers, stock, companies or all");
      options.faults.body_target = *target;
    } else if (flag == "--fail")
      options.faults.fail_status = parse_number<int>(flag, value);
    else if (flag == "--drop")
      options.faults.drop_fraction = parse_number<double>(flag, value);
    else if (flag == "--stall")
      options.faults.stall_seconds = parse_number<double>(flag, value);
    else if (flag == "--stall-after")
      options.faults.stall_after = parse_number<std::size_t>(flag, value);
    else if (flag == "--trickle")
      options.faults.trickle_seconds = parse_number<double>(flag, value);
    else if (flag == "--trickle-pause")
      options.faults.trickle_pause = parse_number<double>(flag, value);
    else if (flag == "--stray-alterid")
      options.faults.voucher_text.stray_alterid = parse_number<std::uint64_t>(flag, value);
    else if (flag == "--last-closer")
      options.faults.voucher_text.last_closer = value;
    else
      fail_usage("unknown option " + std::string(flag));
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  auto companies = orvane::sim::generate_companies(options.seed, options.sizes);
  // Names can be checked only once the companies exist. The comparison is exact, and a name that
  // matches none ends the program instead of being passed over in silence.
  for (const auto& name : options.closed) {
    bool found = false;
    for (auto& company : companies)
      if (company.name == name) company.open = found = true, company.open = false;
    if (!found) fail_usage("--closed: no company named '" + name + "'");
  }

  // The companies are moved in, so their open flags have to be set before this. The simulator is
  // declared before the server and therefore outlives it.
  orvane::sim::TallySim sim(std::move(companies), options.faults);
  httplib::Server server;
  server.set_write_timeout(600, 0);  // a client may take its time reading a large history
  sim.attach_to(server);
  // Port 0 yields the port the system picked; a fixed port yields itself or -1. One test for a
  // positive number then covers both ways of failing.
  const int port = options.port == 0
                       ? server.bind_to_any_port("127.0.0.1")
                       : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
  if (port <= 0) {
    std::cerr << "tally-sim: cannot listen on 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  // Printed only after the port is bound, so a program that waits for this line can connect at
  // once, and learns which port was picked for 0.
  std::printf("listening on http://127.0.0.1:%d\n", port);
  // Standard output into a pipe is usually buffered in full; without the flush the line could stay
  // there while the server runs.
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
