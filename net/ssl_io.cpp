/*
 * Turns the return value of an SSL read, write or client handshake step into one result kind, plus
 * codes for log lines. vesk_ssl_io_read and vesk_ssl_io_write clear the TLS error queue and errno
 * before the call, so vesk_ssl_io_classify sees only what that call left behind.
 * vesk_ssl_io_classify saves errno first, because the library calls that follow are free to change
 * it. vesk_ssl_connect_step classifies the handshake itself and asks about the certificate check
 * before it looks at the error code.
 */
#include "net/ssl_io.h"

#include <cerrno>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "net/network_socket.h"
#include "net/tls.h"

vesk_ssl_io_result vesk_ssl_io_classify(SSL* tls, int result) {
  // Saved before SSL_get_error runs, so the SYSCALL branch below works from the value the failing
  // call left.
  int saved_errno = errno;
  if (result > 0) return {vesk_ssl_io_kind::data, result, SSL_ERROR_NONE, 0};
  int error = SSL_get_error(tls, result);
  switch (error) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      return {vesk_ssl_io_kind::would_block, 0, error, 0};
    case SSL_ERROR_ZERO_RETURN:
      return {vesk_ssl_io_kind::peer_closed_notify, 0, error, 0};
    case SSL_ERROR_SYSCALL: {
      int code = vesk_network_error_from_errno_value(saved_errno);
      // End of stream with nothing in errno is the peer's TCP close (OpenSSL 1.1 style).
      if (result == 0 || code == VESK_NET_NO_ERROR)
        return {vesk_ssl_io_kind::peer_closed_abrupt, 0, error, code};
      if (code == VESK_NET_ERROR_INTERRUPTED || code == VESK_NET_ERROR_WOULD_BLOCK)
        return {vesk_ssl_io_kind::would_block, 0, error, code};
      return {vesk_ssl_io_kind::failed, 0, error, code};
    }
    case SSL_ERROR_SSL: {
      // OpenSSL 3 reports a TCP close without the close notice as this protocol error.
      unsigned long queued = ERR_peek_error();
      // Only the oldest queued error is checked, and peeking leaves it on the queue for the
      // caller's log. Any other protocol error counts as a failure.
      if (ERR_GET_LIB(queued) == ERR_LIB_SSL &&
          ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return {vesk_ssl_io_kind::peer_closed_abrupt, 0, error, 0};
      return {vesk_ssl_io_kind::failed, 0, error, 0};
    }
    default:
      return {vesk_ssl_io_kind::failed, 0, error, 0};
  }
}

vesk_ssl_io_result vesk_ssl_io_read(SSL* tls, void* buffer, int size) {
  ERR_clear_error();
  errno = 0;
  int result = SSL_read(tls, buffer, size);
  return vesk_ssl_io_classify(tls, result);
}

vesk_ssl_io_result vesk_ssl_io_write(SSL* tls, const void* data, int size) {
  ERR_clear_error();
  errno = 0;
  int result = SSL_write(tls, data, size);
  return vesk_ssl_io_classify(tls, result);
}

const char* vesk_ssl_io_kind_name(vesk_ssl_io_kind kind) {
  switch (kind) {
    case vesk_ssl_io_kind::data: return "data";
    case vesk_ssl_io_kind::would_block: return "would block";
    case vesk_ssl_io_kind::peer_closed_notify: return "peer closed with notice";
    case vesk_ssl_io_kind::peer_closed_abrupt: return "peer closed without notice";
    case vesk_ssl_io_kind::failed: return "failed";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "failed";
}

vesk_ssl_handshake_result vesk_ssl_connect_step(SSL* tls) {
  ERR_clear_error();
  int result = SSL_connect(tls);
  if (result > 0) return {vesk_ssl_handshake_kind::done, SSL_ERROR_NONE, nullptr};
  int error = SSL_get_error(tls, result);
  // Only a negative result can mean the handshake needs more I/O. A 0 result with a WANT code
  // falls through to the failure kinds.
  if (result < 0 && (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE))
    return {vesk_ssl_handshake_kind::in_progress, error, nullptr};
  // The certificate check's complaint explains the failure best, whatever the code says.
  if (const char* check = vesk_ssl_verify_failure(tls))
    return {vesk_ssl_handshake_kind::peer_check_failed, error, check};
  if (error == SSL_ERROR_ZERO_RETURN) return {vesk_ssl_handshake_kind::peer_closed, error, nullptr};
  // SSL_connect returned 0, so the handshake was shut down. This is reported apart from the other
  // failures.
  if (result == 0) return {vesk_ssl_handshake_kind::protocol_failed, error, nullptr};
  return {vesk_ssl_handshake_kind::failed, error, nullptr};
}
