/*
 * Builds two connected TLS ends for tests: a non-blocking Unix socket pair, a self-signed P-256
 * certificate valid for one hour, and client and server SSL objects bound to fds[0] and fds[1].
 * The server context holds the certificate and key, and the client skips verification. Open can
 * also drive both handshakes to completion. The destructor frees the SSL objects and contexts and
 * closes the descriptors.
 */
#include "tests/net/tls_pair.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

tls_pair::~tls_pair() {
  if (client) SSL_free(client);
  if (server) SSL_free(server);
  SSL_CTX_free(client_context);
  SSL_CTX_free(server_context);
  for (int fd : fds)
    if (fd >= 0) close(fd);
}

bool tls_pair::open(bool handshake) {
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
  for (int fd : fds) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  if (!key || !certificate) return false;
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  X509_sign(certificate, key, EVP_sha256());

  server_context = SSL_CTX_new(TLS_server_method());
  client_context = SSL_CTX_new(TLS_client_method());
  bool ready = server_context && client_context &&
               SSL_CTX_use_certificate(server_context, certificate) == 1 &&
               SSL_CTX_use_PrivateKey(server_context, key) == 1;
  // The server context keeps its own references to the certificate and key, so the local ones are
  // freed here whether or not setup succeeded.
  X509_free(certificate);
  EVP_PKEY_free(key);
  if (!ready) return false;
  // The peer is this test's own throw-away key.
  SSL_CTX_set_verify(client_context, SSL_VERIFY_NONE, nullptr);

  client = SSL_new(client_context);
  server = SSL_new(server_context);
  SSL_set_fd(client, fds[0]);
  SSL_set_fd(server, fds[1]);
  SSL_set_connect_state(client);
  SSL_set_accept_state(server);
  if (!handshake) return true;
  bool client_done = false, server_done = false;
  // On non-blocking sockets each end's handshake stops until the peer has written, so the two ends
  // are stepped in turn. The 1000 rounds bound a handshake that never completes.
  for (int round = 0; round < 1000 && !(client_done && server_done); ++round) {
    if (!client_done) client_done = SSL_do_handshake(client) == 1;
    if (!server_done) server_done = SSL_do_handshake(server) == 1;
  }
  return client_done && server_done;
}
