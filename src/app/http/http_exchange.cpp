#include "app/http/http_exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "app/http/connect_error_text.h"
#include "app/http/system_proxy.h"
#include "app/log/url_masking.h"
#include "app/platform/platform_tls.h"
#include "app/text_utils.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

UrlHandle parse_url(const std::string& url) {
  init_curl_once();
  UrlHandle handle(curl_url());
  if (!handle) throw std::bad_alloc();
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
  return handle;
}

bool has_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  bool present = curl_url_get(url, part, &text, 0) == CURLUE_OK && text && *text;
  curl_free(text);
  return present;
}

// For a text that does not even parse as a URL: what stands before an "@" may be credentials.
std::string mask_credentials(const std::string& text) {
  const auto at = text.rfind('@');
  return at == std::string::npos ? text : "***" + text.substr(at);
}

// State of one running exchange, shared with libcurl's callbacks.
struct Transfer {
  CURL* curl = nullptr;
  std::chrono::seconds wait_timeout{0};
  std::chrono::seconds deadline{0};
  Clock::time_point started = Clock::now();
  bool past_deadline = false;
  std::string body;
  const std::function<void(std::string_view)>* sink = nullptr;      // instead of body when set
  const std::function<void(std::uint64_t)>* length_sink = nullptr;  // the announced length
  const std::function<std::size_t(char*, std::size_t)>* reader = nullptr;  // the request body
  std::exception_ptr sink_failure;  // of the sink or the reader
  std::size_t received = 0;
  std::size_t reply_limit = 0;  // 0: none
  bool too_large = false;
  bool body_reserved = false;
  bool connected = false;
  Clock::time_point last_activity = Clock::now();
  curl_off_t bytes_seen = 0;  // uploaded plus downloaded
  bool waited_too_long = false;
  bool out_of_memory = false;
};

// The reply's length as its headers announce it (Content-Length), or -1.
curl_off_t announced_length(const Transfer& t) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
  return length;
}

// Reserves the announced length once, so that a large reply is not copied while it grows.
void reserve_announced_length(Transfer& t) {
  t.body_reserved = true;
  const curl_off_t length = announced_length(t);
  if (length <= 0 || static_cast<unsigned long long>(length) > t.body.max_size()) return;
  if (t.reply_limit != 0 && static_cast<unsigned long long>(length) > t.reply_limit) return;
  try {
    t.body.reserve(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    // A length we cannot hold in advance may still fit as it arrives.
  }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t.last_activity = Clock::now();
  if (t.reply_limit != 0 && n > t.reply_limit - t.received) {
    t.too_large = true;
    return 0;  // aborts the transfer
  }
  if (t.sink) {
    try {
      if (t.received == 0 && t.length_sink)
        if (const curl_off_t length = announced_length(t); length > 0)
          (*t.length_sink)(static_cast<std::uint64_t>(length));
      (*t.sink)(std::string_view(data, n));
    } catch (...) {
      t.sink_failure = std::current_exception();
      return 0;  // aborts the transfer
    }
    t.received += n;
    return n;
  }
  try {
    if (!t.body_reserved) reserve_announced_length(t);
    t.body.append(data, n);
    t.received += n;
  } catch (const std::exception&) {
    t.out_of_memory = true;
    return 0;  // aborts the transfer
  }
  return n;
}

std::size_t on_read(char* out, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  try {
    return (*t.reader)(out, size * count);
  } catch (...) {
    t.sink_failure = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->last_activity = Clock::now();
  return size * count;
}

bool is_connected(CURL* curl) {
  curl_off_t connect_time = 0;
  return curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connect_time) == CURLE_OK &&
         connect_time > 0;
}

bool is_past_deadline(const Transfer& t) {
  return Clock::now() - t.started >= t.deadline;
}

// libcurl times the whole exchange on a clock of its own (not slewed by NTP), which can run a
// millisecond or so ahead of ours: its time-out at the deadline is the deadline all the same.
bool is_about_past_deadline(const Transfer& t) {
  return Clock::now() - t.started + std::chrono::milliseconds(100) >= t.deadline;
}

// Bounds each wait for data and the whole exchange; the connection phase is bounded by the
// connect time-out. (CURLOPT_TIMEOUT bounds the whole exchange as well, where libcurl does not
// call this, during a name lookup.)
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto& t = *static_cast<Transfer*>(user);
  const auto now = Clock::now();
  if (is_past_deadline(t)) {
    t.past_deadline = true;
    return 1;
  }
  if (!t.connected) {
    if (!is_connected(t.curl)) return 0;
    t.connected = true;
    t.last_activity = now;
  }
  if (downloaded + uploaded != t.bytes_seen) {
    t.bytes_seen = downloaded + uploaded;
    t.last_activity = now;
  }
  if (now - t.last_activity >= t.wait_timeout) {
    t.waited_too_long = true;
    return 1;
  }
  return 0;
}

[[noreturn]] void throw_connect_failed(const Transfer& t, const std::string& shown,
                                       const char* curl_text) {
  long os_errno = 0;
  curl_easy_getinfo(t.curl, CURLINFO_OS_ERRNO, &os_errno);
  std::string reason = connect_error_text(os_errno);
  if (reason.empty()) reason = curl_text;
  throw HttpError(HttpError::Kind::connect_failed, "not reachable at " + shown + ": " + reason);
}

[[noreturn]] void throw_for_failure(CURLcode code, const Transfer& t, const std::string& url,
                                    const char* error_buffer) {
  const std::string shown = url_for_messages(url);
  const char* curl_text = *error_buffer ? error_buffer : curl_easy_strerror(code);
  const std::string waited = std::to_string(t.wait_timeout.count()) + " s";
  const std::string received = std::to_string(t.received) + " bytes";
  using Kind = HttpError::Kind;
  if ((code == CURLE_ABORTED_BY_CALLBACK && t.past_deadline) ||
      (code == CURLE_OPERATION_TIMEDOUT && is_about_past_deadline(t)))
    throw HttpError(Kind::deadline, "no complete reply within " + duration_text(t.deadline) +
                                        " from " + shown + " (" + received + " received)");
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
      if (t.waited_too_long)
        throw HttpError(Kind::timeout, "no data for " + waited + " from " + shown);
      break;
    case CURLE_WRITE_ERROR:
      if (t.too_large)
        throw HttpError(Kind::too_large, "reply from " + shown + " larger than " +
                                             format_thousands(t.reply_limit) +
                                             " bytes, more than this exchange accepts");
      if (t.out_of_memory)
        throw HttpError(Kind::other,
                        "reply from " + shown + " does not fit in memory (" + received + " read)");
      break;
    case CURLE_COULDNT_CONNECT:
      throw_connect_failed(t, shown, curl_text);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      throw HttpError(Kind::connect_failed,
                      "not reachable at " + shown + ": host name not found (" + curl_text + ")");
    case CURLE_OPERATION_TIMEDOUT:
      if (!t.connected && !is_connected(t.curl))
        throw HttpError(Kind::connect_failed,
                        "not reachable at " + shown + ": no connection within " + waited);
      throw HttpError(Kind::timeout, "no data for " + waited + " from " + shown);
    case CURLE_GOT_NOTHING:
      throw HttpError(Kind::broken_off,
                      "reply broken off: " + shown + " closed the connection without answering");
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
      throw HttpError(Kind::broken_off, "reply broken off after " + received + " from " + shown);
    case CURLE_SEND_ERROR:
      throw HttpError(Kind::broken_off,
                      "connection to " + shown + " broken off while sending the request");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      throw HttpError(Kind::invalid_url, "not a usable URL: " + shown + " (" + curl_text + ")");
    default:
      break;
  }
  throw HttpError(Kind::other, "HTTP exchange with " + shown + " failed: " + curl_text);
}

// Addresses on this PC, and every request that must not take a proxy, go direct whatever the
// environment says; the portal's take the system's proxy.
void apply_proxy(CURL* curl, const HttpRequest& request) {
  const SystemProxy proxy =
      request.proxy == ProxyUse::system ? system_proxy_for(request.url) : SystemProxy{};
  switch (proxy.from) {
    case SystemProxy::From::none:
      curl_easy_setopt(curl, CURLOPT_PROXY, "");
      return;
    case SystemProxy::From::environment:
      break;  // libcurl reads the variables itself, with their no_proxy
    case SystemProxy::From::windows:
      curl_easy_setopt(curl, CURLOPT_PROXY, proxy.proxy.c_str());
      // A company proxy that asks who is there gets the user's own Windows logon.
      curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
      curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, ":");
      break;
  }
  tell_proxy_in_use(proxy);
}

}  // namespace

std::string url_for_messages(const std::string& url) {
  if (url.find("://") == std::string::npos) return mask_credentials(url);
  return with_url_credentials_masked(url);
}

void validate_url(const std::string& url) {
  UrlHandle handle = parse_url(url);
  if (!handle || !has_part(handle.get(), CURLUPART_SCHEME) ||
      !has_part(handle.get(), CURLUPART_HOST))
    throw HttpError(
        HttpError::Kind::invalid_url,
        "not a valid URL (a scheme and a host are needed): \"" + mask_credentials(url) + "\"");
}

HttpResponse http_exchange(const HttpRequest& request) {
  validate_url(request.url);
  if (request.method != "POST" && request.method != "GET")
    throw std::invalid_argument("http_exchange: unsupported method " + request.method);

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) throw HttpError(HttpError::Kind::other, "could not start an HTTP exchange");
  CURL* curl = easy.get();

  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  auto add_header = [&headers](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) throw std::bad_alloc();
    if (!headers) headers.reset(grown);  // later appends return the same head
  };
  for (const auto& [name, value] : request.headers) add_header(name + ": " + value);
  add_header("Expect:");  // no 100-continue round trip before the body

  Transfer t;
  t.curl = curl;
  if (request.body_sink) t.sink = &request.body_sink;
  if (request.announced_length) t.length_sink = &request.announced_length;
  t.wait_timeout = std::max(request.wait_timeout, std::chrono::seconds(1));
  t.deadline = std::max(request.deadline, std::chrono::seconds(1));
  t.reply_limit = request.reply_limit;
  char error_buffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (const long tls = platform_tls_options()) curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, tls);
  apply_proxy(curl, request);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(t.wait_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::chrono::milliseconds(t.deadline).count()));
  // Replies run to hundreds of megabytes: large reads take far fewer system calls (and
  // acknowledgements) than the default 16 KB. A short reply (the portal's answer to each upload)
  // keeps the default: a buffer that large is mapped and unmapped again for every exchange.
  if (request.reply_limit == 0 || request.reply_limit > CURL_MAX_READ_SIZE)
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(CURL_MAX_READ_SIZE));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  if (request.method == "POST" && request.body_reader) {
    t.reader = &request.body_reader;
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, on_read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &t);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_size));
  } else if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  t.started = t.last_activity = Clock::now();
  const CURLcode code = curl_easy_perform(curl);
  if (t.sink_failure) std::rethrow_exception(t.sink_failure);
  if (code != CURLE_OK) throw_for_failure(code, t, request.url, error_buffer);

  HttpResponse response;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(t.body);
  return response;
}

}  // namespace orvane
