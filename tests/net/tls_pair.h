// Two ends of a TLS connection over a local socket pair, with a throw-away self-signed key,
// for tests of the TLS paths of the socket layer.
#pragma once

#include <openssl/ssl.h>

struct tls_pair {
  tls_pair() = default;
  ~tls_pair();
  tls_pair(const tls_pair&) = delete;
  tls_pair& operator=(const tls_pair&) = delete;

  // Both descriptors non-blocking; true once the handshake has completed (or, without
  // handshake, once both ends are ready to begin it).
  bool open(bool handshake = true);

  int fds[2] = {-1, -1};  // [0] the client's, [1] the server's
  SSL_CTX* server_context = nullptr;
  SSL_CTX* client_context = nullptr;
  SSL* client = nullptr;  // set to null when a socket takes it over
  SSL* server = nullptr;
};
