// tls-relay: HTTPS in front of a plain HTTP simulator, for the tests of the agent's HTTPS on
// Windows (Schannel) against portal-sim. It makes a fresh self-signed certificate for 127.0.0.1,
// listens on loopback, and relays each connection's bytes, decrypted, to 127.0.0.1:TO and back.
// It prints "listening on https://127.0.0.1:PORT" first, as the simulators do.
//   tls-relay --port 0 --to PORT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A certificate for 127.0.0.1 (common name and address), valid for a day, signed by its own key.
bool make_certificate(SSL_CTX* context) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* certificate = X509_new();
  if (!key || !certificate) return false;
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_version(certificate, 2);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  X509V3_CTX v3;
  X509V3_set_ctx(&v3, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
  X509_add_ext(certificate, san, -1);
  X509_EXTENSION_free(san);
  const bool ok = X509_sign(certificate, key, EVP_sha256()) > 0 &&
                  SSL_CTX_use_certificate(context, certificate) == 1 &&
                  SSL_CTX_use_PrivateKey(context, key) == 1;
  X509_free(certificate);
  EVP_PKEY_free(key);
  return ok;
}

// Moves bytes both ways until either side closes.
void relay(SSL* tls, int plain) {
  char buffer[64 * 1024];
  const int tls_fd = SSL_get_fd(tls);
  for (;;) {
    // Bytes OpenSSL has decrypted already do not show on the socket.
    if (SSL_pending(tls) == 0) {
      pollfd ready[2] = {{tls_fd, POLLIN, 0}, {plain, POLLIN, 0}};
      if (poll(ready, 2, 60'000) <= 0) return;
      if (ready[1].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = read(plain, buffer, sizeof buffer);
        if (n <= 0 || SSL_write(tls, buffer, static_cast<int>(n)) <= 0) return;
        continue;
      }
    }
    const int n = SSL_read(tls, buffer, sizeof buffer);
    if (n <= 0) return;
    for (int sent = 0; sent < n;) {
      const ssize_t w = write(plain, buffer + sent, static_cast<std::size_t>(n - sent));
      if (w <= 0) return;
      sent += static_cast<int>(w);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0, to = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--to") == 0) to = std::atoi(argv[i + 1]);
  }
  if (to <= 0) {
    std::cerr << "usage: tls-relay --port N --to PORT\n";
    return 2;
  }
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context || !make_certificate(context)) {
    ERR_print_errors_fp(stderr);
    return 1;
  }
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::cerr << "tls-relay: cannot listen on port " << port << "\n";
    return 1;
  }
  std::cout << "listening on https://127.0.0.1:" << ntohs(address.sin_port) << std::endl;
  for (;;) {
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::thread([context, client, to] {
      const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in target = loopback(to);
      SSL* tls = SSL_new(context);
      SSL_set_fd(tls, client);
      if (connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
          SSL_accept(tls) == 1)
        relay(tls, server);
      SSL_shutdown(tls);
      SSL_free(tls);
      close(server);
      close(client);
    }).detach();
  }
}
