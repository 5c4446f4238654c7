#include "net/tls.h"

#include <arpa/inet.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "foundation/log.h"

SSL_CTX* vesk_ssl_context = nullptr;

namespace {

const char* cipher_list = "HIGH:@STRENGTH:!aNULL";
void (*init_hook)() = nullptr;
const char* static_certificate = nullptr;
const char* static_private_key = nullptr;

struct file_entry {
  file_entry* next;
  char* name;
};
file_entry* chain_files = nullptr;
file_entry* extra_chain_files = nullptr;
file_entry* certificate_files = nullptr;
file_entry* private_key_files = nullptr;

void file_list_add(file_entry** list, const char* name) {
  if (!name) return;
  file_entry* entry = new file_entry{nullptr, strdup(name)};
  while (*list) list = &(*list)->next;
  *list = entry;
}

void file_list_clear(file_entry** list) {
  while (*list) {
    file_entry* entry = *list;
    *list = entry->next;
    free(entry->name);
    delete entry;
  }
}

void log_tls(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_TLS); }
void log_tcp(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_PACKETS); }

// The failure report of init_ssl: the complaint, then the TLS library's reason.
bool init_failed(const char* text) {
  log_tls(text, VESK_LOG_CRITICAL);
  char reason[256];
  ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
  log_tls(reason, VESK_LOG_CRITICAL);
  return false;
}

bool init_failed_file(const char* format, const char* name) {
  char text[600];
  snprintf(text, sizeof text, format, name);
  return init_failed(text);
}

// Key lengths with a published safe prime of that size (generator 2).
struct dh_size {
  int bits;
  BIGNUM* (*prime)(BIGNUM*);
  EVP_PKEY* cached;
};
dh_size dh_sizes[] = {
    {768, BN_get_rfc2409_prime_768, nullptr},   {1024, BN_get_rfc2409_prime_1024, nullptr},
    {1536, BN_get_rfc3526_prime_1536, nullptr}, {2048, BN_get_rfc3526_prime_2048, nullptr},
    {3072, BN_get_rfc3526_prime_3072, nullptr}, {4096, BN_get_rfc3526_prime_4096, nullptr},
};

EVP_PKEY* build_dh(BIGNUM* (*make_prime)(BIGNUM*)) {
  BIGNUM* p = make_prime(nullptr);
  BIGNUM* g = BN_new();
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
  EVP_PKEY* key = nullptr;
  if (p && g && builder && context && BN_set_word(g, 2) &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_FFC_P, p) &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_FFC_G, g) &&
      (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
      EVP_PKEY_fromdata_init(context) == 1) {
    if (EVP_PKEY_fromdata(context, &key, EVP_PKEY_KEY_PARAMETERS, params) != 1) key = nullptr;
  }
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  EVP_PKEY_CTX_free(context);
  BN_free(g);
  BN_free(p);
  return key;
}

// Send and receive time-outs of a blocking descriptor; a negative ms removes them.
void set_io_limit(int fd, int ms) {
  timeval limit = {0, 0};
  if (ms >= 0) limit = {ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Waits up to ms (without a limit when negative) for fd to become readable, or writable
// when for_write, or to report an error. count is what select returned; ready and failed
// are only set when it is above 0.
struct wait_outcome {
  int count;
  bool ready;
  bool failed;
};

wait_outcome wait_for_fd(int fd, bool for_write, int ms) {
  fd_set wanted, errors;
  FD_ZERO(&wanted);
  FD_ZERO(&errors);
  FD_SET(fd, &wanted);
  FD_SET(fd, &errors);
  timeval limit = {ms / 1000, (ms % 1000) * 1000};
  int count = vesk_network_select(fd + 1, for_write ? nullptr : &wanted,
                                  for_write ? &wanted : nullptr, &errors,
                                  ms < 0 ? nullptr : &limit);
  if (count <= 0) return {count, false, false};
  return {count, FD_ISSET(fd, &wanted) != 0, FD_ISSET(fd, &errors) != 0};
}

bool is_ipv4_text(const char* text) {
  in_addr address;
  return text && inet_pton(AF_INET, text, &address) == 1;
}

}  // namespace

const char* vesk_ssl_cipher_list() { return cipher_list; }
void vesk_ssl_use_cipher_list_default() { cipher_list = "HIGH:@STRENGTH:!aNULL"; }
void vesk_ssl_use_cipher_list_high() { cipher_list = "HIGH:@STRENGTH"; }
void vesk_ssl_use_cipher_list_anull() { cipher_list = "aNULL:HIGH:@STRENGTH"; }

void vesk_ssl_set_password_callback(pem_password_cb* callback) {
  if (vesk_ssl_context) SSL_CTX_set_default_passwd_cb(vesk_ssl_context, callback);
}
void vesk_ssl_add_private_key_file(const char* name) { file_list_add(&private_key_files, name); }
void vesk_ssl_add_certificate_file(const char* name) { file_list_add(&certificate_files, name); }
void vesk_ssl_add_certificate_chain_file(const char* name) { file_list_add(&chain_files, name); }
void vesk_ssl_add_extra_chain_file(const char* name) { file_list_add(&extra_chain_files, name); }
void vesk_ssl_set_init_hook(void (*hook)()) { init_hook = hook; }
void vesk_ssl_set_static_certificate(const char* pem) { static_certificate = pem; }
void vesk_ssl_set_static_private_key(const char* pem) { static_private_key = pem; }

void vesk_ssl_clear_settings() {
  file_list_clear(&chain_files);
  file_list_clear(&extra_chain_files);
  file_list_clear(&certificate_files);
  file_list_clear(&private_key_files);
  init_hook = nullptr;
  static_certificate = nullptr;
  static_private_key = nullptr;
}

bool init_ssl() {
  signal(SIGPIPE, SIG_IGN);
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  ERR_clear_error();

  const SSL_METHOD* method = TLS_method();
  if (!method) return init_failed("Error in init_ssl(), unable to allocate method?");
  // A second call replaces the context; objects made from the old one hold their own
  // reference to it.
  SSL_CTX_free(vesk_ssl_context);
  vesk_ssl_context = SSL_CTX_new(method);
  SSL_CTX* context = vesk_ssl_context;
  if (!context) return init_failed("Error in init_ssl(), unable to allocate context?");
  if (SSL_CTX_set_options(context, SSL_OP_NO_SSLv3) == 0)
    return init_failed("Error in init_ssl(), unable to set SSL options to disable SSLv3.");
  if (SSL_CTX_set_cipher_list(context, cipher_list) != 1)
    return init_failed("Error in init_ssl(), unable to set cipher suite?");
  if (init_hook) init_hook();

  // The server role offers the 2048-bit group of the parameter cache.
  EVP_PKEY* dh = get_tmp_dh_callback(nullptr, 0, 2048);
  if (!dh || !EVP_PKEY_up_ref(dh)) return init_failed("Error in init_ssl(), unable to set DH parameters?");
  if (SSL_CTX_set0_tmp_dh_pkey(context, dh) != 1) {
    EVP_PKEY_free(dh);
    return init_failed("Error in init_ssl(), unable to set DH parameters?");
  }

  // The trust store of the peer check.
  if (SSL_CTX_set_default_verify_paths(context) != 1)
    return init_failed("Error in init_ssl(), unable to load the system trust store.");
  const char* extra_ca = getenv("QUENDRIS_TLS_CA_FILE");
  if (extra_ca && *extra_ca && SSL_CTX_load_verify_locations(context, extra_ca, nullptr) != 1)
    return init_failed_file("Error in init_ssl(), unable to load trusted CA file '%s'.", extra_ca);

  for (file_entry* f = chain_files; f; f = f->next)
    if (SSL_CTX_load_verify_locations(context, f->name, nullptr) != 1)
      return init_failed_file(
          "Error in init_ssl(), unable to load server certificate chain from file '%s'.",
          f->name);
  for (file_entry* f = extra_chain_files; f; f = f->next)
    if (SSL_CTX_load_verify_locations(context, f->name, nullptr) != 1)
      return init_failed_file(
          "Error in init_ssl(), unable to load server extra certificate chain from file '%s'.",
          f->name);
  for (file_entry* f = certificate_files; f; f = f->next)
    if (SSL_CTX_use_certificate_chain_file(context, f->name) != 1)
      return init_failed_file(
          "Error in init_ssl(), unable to load server certificate from file '%s'.", f->name);
  for (file_entry* f = private_key_files; f; f = f->next)
    if (SSL_CTX_use_PrivateKey_file(context, f->name, SSL_FILETYPE_PEM) != 1)
      return init_failed_file(
          "Error in init_ssl(), unable to load server private key from file '%s'.", f->name);

  if (static_certificate) {
    BIO* bio = BIO_new_mem_buf(static_certificate, -1);
    X509* certificate = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!certificate) return init_failed("Unable to read static certificate.");
    int used = SSL_CTX_use_certificate(context, certificate);
    X509_free(certificate);
    if (used != 1) return init_failed("Unable to load static certificate.");
  }
  if (static_private_key) {
    BIO* bio = BIO_new_mem_buf(static_private_key, -1);
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key) return init_failed("Unable to read static private key.");
    int used = SSL_CTX_use_PrivateKey(context, key);
    EVP_PKEY_free(key);
    if (used != 1) return init_failed("Unable to load static private key.");
  }
  return true;
}

EVP_PKEY* get_tmp_dh_callback(SSL*, int is_export, int key_length) {
  char text[120];
  if (key_length < 1024) {
    snprintf(text, sizeof text,
             "Warning in get_tmp_dh_callback(), requested short key length %4d, export %d.",
             key_length, is_export);
    log_tls(text, VESK_LOG_NOTICE);
  }
  for (dh_size& size : dh_sizes) {
    if (size.bits != key_length) continue;
    if (!size.cached) size.cached = build_dh(size.prime);
    return size.cached;
  }
  snprintf(text, sizeof text,
           "Warning in get_tmp_dh_callback(), unsupported key length %4d, export %d.", key_length,
           is_export);
  log_tls(text, VESK_LOG_WARNING);
  return nullptr;
}

bool vesk_ssl_set_peer_check(SSL* ssl, const char* host, const char* address_text) {
  SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
  bool named = host && *host && !is_ipv4_text(host);
  bool armed;
  if (named) {
    armed = SSL_set_tlsext_host_name(ssl, host) == 1 && SSL_set1_host(ssl, host) == 1;
  } else {
    const char* address = host && *host ? host : address_text;
    armed = address && *address &&
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), address) == 1;
  }
  if (!armed) {
    char text[400];
    snprintf(text, sizeof text,
             "Error in vesk_ssl_set_peer_check(), unable to arm the certificate check for '%s'.",
             named ? host : (address_text ? address_text : "(null)"));
    log_tls(text, VESK_LOG_ERROR);
  }
  return armed;
}

const char* vesk_ssl_verify_failure(SSL* ssl) {
  long result = SSL_get_verify_result(ssl);
  return result == X509_V_OK ? nullptr : X509_verify_cert_error_string(result);
}

void vesk_ssl_error_text(char* destination, int size) {
  unsigned long code = ERR_get_error();
  if (code == 0) {
    snprintf(destination, size, "no error");
    return;
  }
  ERR_error_string_n(code, destination, size);
}

// vesk_tcp_socket

vesk_tcp_socket::~vesk_tcp_socket() {
  if (descriptor.fd != -1) {
    log_tcp("Error in ~vesk_tcp_socket(), socket not closed.", VESK_LOG_ERROR);
    descriptor.close();
  }
  if (tls) SSL_free(tls);
}

bool vesk_tcp_socket::enable_ssl() {
  if (state != state_unconnected) {
    log_tcp("Error in vesk_tcp_socket::enable_ssl(), socket not in unconnected state.",
            VESK_LOG_ERROR);
    return false;
  }
  if (ssl_wanted) log_tcp("Error in vesk_tcp_socket::enable_ssl(), ssl already enabled.", VESK_LOG_ERROR);
  ssl_wanted = 1;
  return true;
}

bool vesk_tcp_socket::disable_ssl() {
  if (state != state_unconnected) {
    log_tcp("Error in vesk_tcp_socket::disable_ssl(), socket not in unconnected state.",
            VESK_LOG_ERROR);
    return false;
  }
  ssl_wanted = 0;
  if (tls) SSL_free(tls);
  tls = nullptr;
  return true;
}

void vesk_tcp_socket::set_host_name(const char* host) {
  host_name[0] = '\0';
  if (host) snprintf(host_name, sizeof host_name, "%s", host);
}

void vesk_tcp_socket::close() {
  state = state_unconnected;
  descriptor.close();
}

void vesk_tcp_socket::log_ssl_error(int code) {
  char reason[256];
  vesk_ssl_error_text(reason, sizeof reason);
  char text[400];
  snprintf(text, sizeof text, "%s - err code %d.", reason, code);
  log_tcp(text, VESK_LOG_VERBOSE);
}

int vesk_tcp_socket::start_nonblocking_connect(in_addr address, int port) {
  if (state & (state_connecting | state_ssl_connecting)) {
    write_error = VESK_NET_ERROR_IN_PROGRESS;
    return -1;
  }
  if (state == state_connected) {
    write_error = VESK_NET_ERROR_IS_CONNECTED;
    return -1;
  }
  if (descriptor.fd != -1) {
    log_tcp("Error in vesk_tcp_socket::start_nonblocking_connect(), socket not closed.",
            VESK_LOG_ERROR);
    descriptor.close();
  }
  if (!descriptor.open(AF_INET, SOCK_STREAM, 0)) {
    log_tcp("Error in vesk_tcp_socket::start_nonblocking_connect(), unable to create new socket?",
            VESK_LOG_CRITICAL);
    write_error = VESK_NET_ERROR_NO_DESCRIPTORS;
    return -1;
  }
  if (!vesk_network_fd_selectable(descriptor.fd)) {
    log_tcp("Error in vesk_tcp_socket::start_nonblocking_connect(), descriptor beyond what "
            "select() can take.",
            VESK_LOG_ERROR);
    write_error = VESK_NET_ERROR_NO_DESCRIPTORS;
    descriptor.close();
    return -1;
  }
  state = state_connecting;
  peer_address = {};
  peer_address.sin_family = AF_INET;
  peer_address.sin_addr = address;
  peer_address.sin_port = htons(static_cast<uint16_t>(port));
  descriptor.set_nonblocking();
  int result = descriptor.connect(reinterpret_cast<sockaddr*>(&peer_address), sizeof peer_address);
  if (result == 0 || result == VESK_NET_ERROR_IS_CONNECTED) {
    write_error = 0;
    return ssl_try_connect(false);
  }
  if (result == VESK_NET_ERROR_ALREADY || vesk_network_error_is_transient(result)) {
    write_error = result;
    return 0;
  }
  write_error = result;
  close();
  return result;
}

// The socket became writable or flagged: SO_ERROR says whether the connect succeeded.
int vesk_tcp_socket::connect_result_after_select() {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(descriptor.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
    error = errno;
  if (error != 0) {
    write_error = vesk_network_error_from_errno_value(error);
    close();
    return -1;
  }
  return 1;
}

int vesk_tcp_socket::blocking_connect(in_addr address, int port, int ms) {
  int started = start_nonblocking_connect(address, port);
  if (started == 1) return 1;
  if (started < 0) return -1;
  if (state == state_ssl_connecting) {
    // The handshake began at once and wants more; finish it in blocking mode.
    descriptor.set_blocking();
    int result = ssl_retry_connect();
    if (result == 1) descriptor.set_nonblocking();
    return result == 1 ? 1 : -1;
  }
  wait_outcome wait = wait_for_fd(descriptor.fd, true, ms);
  int count = wait.count;
  if (count > 0 && wait.ready && !wait.failed) {
    if (connect_result_after_select() < 0) return -1;
    // The blocking handshake gets the same limit: a peer that accepts TCP and never speaks
    // TLS must not hold the caller forever.
    set_io_limit(descriptor.fd, ms);
    int result = ssl_try_connect(true);
    if (descriptor.fd != -1) set_io_limit(descriptor.fd, -1);
    if (result != 1 && descriptor.fd != -1) close();
    return result == 1 ? 1 : -1;
  }
  if (count == 0) write_error = VESK_NET_ERROR_TIMEOUT;
  else if (count > 0) write_error = VESK_NET_ERROR_RESET;
  else write_error = VESK_NET_ERROR_UNKNOWN;
  close();
  return -1;
}

int vesk_tcp_socket::wait_until_ready(bool for_write, int ms, int* error) {
  wait_outcome wait = wait_for_fd(descriptor.fd, for_write, ms);
  int count = wait.count;
  if (count == 0 || (count < 0 && vesk_network_error_is_transient(count))) return 0;
  if (count > 0 && !wait.failed) return 1;
  *error = count < 0 ? count : VESK_NET_ERROR_RESET;
  close();
  return -1;
}

int vesk_tcp_socket::poll_connect() {
  if (state == state_connected) {
    write_error = VESK_NET_ERROR_IS_CONNECTED;
    return -1;
  }
  if (state == state_ssl_connecting) return ssl_retry_connect();
  if (state == state_unconnected) {
    write_error = VESK_NET_ERROR_NOT_CONNECTED;
    return -1;
  }
  int ready = wait_until_ready(true, 0, &write_error);
  if (ready <= 0) return ready;
  if (connect_result_after_select() < 0) return -1;
  return ssl_try_connect(false);
}

int vesk_tcp_socket::get_state() {
  if (state == state_connecting || state == state_ssl_connecting) poll_connect();
  return state;
}

int vesk_tcp_socket::ssl_try_connect(bool blocking) {
  if (!ssl_wanted) {
    state = state_connected;
    return 1;
  }
  auto fail = [this](const char* text) {
    if (text) log_tcp(text, VESK_LOG_ERROR);
    close();
    write_error = VESK_NET_ERROR_RESET;
    return -1;
  };
  if (state != state_connecting)
    return fail("Error in vesk_tcp_socket::ssl_try_connect(), socket not in connecting state.");
  if (tls) SSL_free(tls);
  ERR_clear_error();
  tls = vesk_ssl_context ? SSL_new(vesk_ssl_context) : nullptr;
  if (!tls) {
    log_tcp("Unable to allocate SSL struct in vesk_tcp_socket::ssl_try_connect(), did you run "
            "vesk_ssl_startup()?",
            VESK_LOG_ERROR);
    log_ssl_error(0);
    return fail(nullptr);
  }
  if (SSL_set_cipher_list(tls, cipher_list) != 1)
    return fail("Error in vesk_tcp_socket::ssl_try_connect(), unable to set cipher list?");
  if (SSL_set_fd(tls, descriptor.fd) != 1)
    return fail("Error in vesk_tcp_socket::ssl_try_connect(), set_fd failed?");
  char address_text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer_address.sin_addr, address_text, sizeof address_text);
  if (!vesk_ssl_set_peer_check(tls, host_name, address_text)) return fail(nullptr);
  state = state_ssl_connecting;
  if (!blocking) return ssl_retry_connect();
  descriptor.set_blocking();
  int result = ssl_retry_connect();
  descriptor.set_nonblocking();
  return result;
}

int vesk_tcp_socket::ssl_retry_connect() {
  if (!tls) {
    log_tcp("Error in vesk_tcp_socket::ssl_retry_connect(), NULL ssl context?", VESK_LOG_ERROR);
    write_error = VESK_NET_ERROR_RESET;
    return -1;
  }
  ERR_clear_error();
  int result = SSL_connect(tls);
  if (result > 0) {
    state = state_connected;
    return 1;
  }
  int error = SSL_get_error(tls, result);
  if (result < 0 && (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)) return 0;
  const char* check = vesk_ssl_verify_failure(tls);
  if (check) {
    char text[400];
    snprintf(text, sizeof text,
             "Error in vesk_tcp_socket::ssl_retry_connect(), peer certificate check failed: %s.",
             check);
    log_tcp(text, VESK_LOG_ERROR);
  } else if (error == SSL_ERROR_ZERO_RETURN) {
    log_tcp("Controlled ssl close in vesk_tcp_socket::ssl_retry_connect(), bailing.",
            VESK_LOG_NOTICE);
  } else if (result == 0) {
    log_tcp("Warning in vesk_tcp_socket::ssl_retry_connect(), SSL connect failed due to protocol "
            "issue.",
            VESK_LOG_NOTICE);
  } else {
    log_tcp("SSL connect failed in vesk_tcp_socket::ssl_retry_connect().", VESK_LOG_NOTICE);
    log_ssl_error(error);
  }
  write_error = VESK_NET_ERROR_RESET;
  close();
  return -1;
}

int vesk_tcp_socket::nonblocking_read(void* buffer, int size) {
  if (state != state_connected) {
    read_error = VESK_NET_ERROR_NOT_CONNECTED;
    return -1;
  }
  if (!buffer || size < 1) return 0;
  if (tls) {
    ERR_clear_error();
    int count = SSL_read(tls, buffer, size);
    if (count > 0) return count;
    int error = SSL_get_error(tls, count);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
    int reason = ERR_GET_REASON(ERR_peek_error());
    if (error == SSL_ERROR_ZERO_RETURN ||
        (error == SSL_ERROR_SYSCALL && vesk_network_error_from_errno() == VESK_NET_NO_ERROR) ||
        (error == SSL_ERROR_SSL && reason == SSL_R_UNEXPECTED_EOF_WHILE_READING)) {
      // The peer closed, with or without a TLS close notice.
      read_error = 0;
    } else {
      log_tcp("Unexpected ssl close in vesk_tcp_socket::nonblocking_read().", VESK_LOG_VERBOSE);
      log_ssl_error(error);
      read_error = VESK_NET_ERROR_RESET;
    }
    close();
    return -1;
  }
  int count = descriptor.read(buffer, size);
  if (count > 0) return count;
  if (count < 0 && vesk_network_error_is_transient(count)) {
    read_error = count;
    return 0;
  }
  read_error = count == 0 ? 0 : count;
  close();
  return -1;
}

int vesk_tcp_socket::blocking_read(void* buffer, int size, int ms) {
  if (!buffer || size < 1) return 0;
  if (tls && state == state_connected) {
    int count = nonblocking_read(buffer, size);
    if (count != 0) return count;
  }
  if (state != state_connected) {
    read_error = VESK_NET_ERROR_NOT_CONNECTED;
    return -1;
  }
  int ready = wait_until_ready(false, ms, &read_error);
  if (ready <= 0) return ready;
  return nonblocking_read(buffer, size);
}

int vesk_tcp_socket::nonblocking_write(const void* data, int size) {
  if (state != state_connected) {
    write_error = VESK_NET_ERROR_NOT_CONNECTED;
    return -1;
  }
  if (!data || size < 1) return 0;
  if (tls) {
    ERR_clear_error();
    int count = SSL_write(tls, data, size);
    if (count > 0) return count;
    int error = SSL_get_error(tls, count);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
    if (error == SSL_ERROR_ZERO_RETURN) {
      log_tcp("Clean SSL shutdown in vesk_tcp_socket::nonblocking_write().", VESK_LOG_VERBOSE);
      write_error = 0;
    } else {
      log_tcp("Unexpected ssl close in vesk_tcp_socket::nonblocking_write().", VESK_LOG_VERBOSE);
      write_error = VESK_NET_ERROR_RESET;
    }
    close();
    return -1;
  }
  int count = descriptor.write(data, size);
  if (count >= 0) return count;
  if (vesk_network_error_is_transient(count)) return 0;
  write_error = count;
  close();
  return -1;
}

int vesk_tcp_socket::blocking_write(const void* data, int size, int ms) {
  if (state != state_connected) {
    write_error = VESK_NET_ERROR_NOT_CONNECTED;
    return -1;
  }
  wait_outcome wait = wait_for_fd(descriptor.fd, true, ms);
  if (wait.count == 0) return 0;
  if (wait.count < 0) {
    write_error = VESK_NET_ERROR_UNKNOWN;
    close();
    return -1;
  }
  if (wait.failed) {
    write_error = VESK_NET_ERROR_RESET;
    close();
    return -1;
  }
  if (!wait.ready) return 0;
  return nonblocking_write(data, size);
}
