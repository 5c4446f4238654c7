/*
 * Holds the process-wide TLS context and the settings it is built from: the cipher list, the file
 * lists, in-memory PEM text and an init hook. The setters record values; the password callback is
 * the exception and goes straight to the current context. init_ssl builds a new context from these
 * settings in a fixed order: options, cipher list, hook, DH group, trust store, chain files,
 * certificates, keys, then static PEM. It stops at the first failure with a critical log line.
 * Sockets take SSL objects from vesk_ssl_context, arm the certificate check with
 * vesk_ssl_set_peer_check and read the outcome back through vesk_ssl_verify_failure.
 */
#include "net/tls.h"

#include <arpa/inet.h>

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

#include "foundation/config_dir.h"
#include "foundation/fixed_string.h"
#include "foundation/log.h"

// Set as soon as SSL_CTX_new succeeds, so it stays set even when a later step of init_ssl fails.
SSL_CTX* vesk_ssl_context = nullptr;

namespace {

// Read by init_ssl and by every ssl_try_connect, so a change made after init_ssl still reaches new
// client connections.
const char* cipher_list = "HIGH:@STRENGTH:!aNULL";
void (*init_hook)() = nullptr;
// Only the pointers are kept, not the text, so the text must still exist when init_ssl runs.
const char* static_certificate = nullptr;
const char* static_private_key = nullptr;

// Singly linked lists kept in the order names were added; init_ssl walks each one in that order.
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
  // The name is copied, so the caller's string need not outlive the call. Walking to the tail
  // keeps the call order.
  file_entry* entry = new file_entry{nullptr, strdup(name)};
  while (*list) list = &(*list)->next;
  *list = entry;
}

// The strdup copy is freed with free and the entry with delete, matching how each was made.
void file_list_clear(file_entry** list) {
  while (*list) {
    file_entry* entry = *list;
    *list = entry->next;
    free(entry->name);
    delete entry;
  }
}

void log_tls(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_TLS); }

// The failure report of init_ssl: the complaint, then the TLS library's reason.
bool init_failed(const char* text) {
  log_tls(text, VESK_LOG_CRITICAL);
  char reason[256];
  // Takes the oldest queued error off the queue and logs its text after the complaint.
  ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
  log_tls(reason, VESK_LOG_CRITICAL);
  return false;
}

bool init_failed_file(const char* format, const char* name) {
  char text[600];
  // format must hold exactly one %s, and longer results are cut to the buffer.
  snprintf(text, sizeof text, format, name);
  return init_failed(text);
}

// Key lengths with a published safe prime of that size (generator 2).
struct dh_size {
  int bits;
  BIGNUM* (*prime)(BIGNUM*);
  EVP_PKEY* cached;
};
// Searched by exact bit count; any size not listed here is refused by get_tmp_dh_callback.
dh_size dh_sizes[] = {
    {768, BN_get_rfc2409_prime_768, nullptr},   {1024, BN_get_rfc2409_prime_1024, nullptr},
    {1536, BN_get_rfc3526_prime_1536, nullptr}, {2048, BN_get_rfc3526_prime_2048, nullptr},
    {3072, BN_get_rfc3526_prime_3072, nullptr}, {4096, BN_get_rfc3526_prime_4096, nullptr},
};

EVP_PKEY* build_dh(BIGNUM* (*make_prime)(BIGNUM*)) {
  // With a null argument a new BIGNUM is made for the prime. It is owned here and freed below.
  BIGNUM* p = make_prime(nullptr);
  BIGNUM* g = BN_new();
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
  EVP_PKEY* key = nullptr;
  // Each step runs only if the one before it succeeded. On any failure key stays null, and the
  // shared cleanup below frees whatever was made.
  if (p && g && builder && context && BN_set_word(g, 2) &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_FFC_P, p) &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_FFC_G, g) &&
      (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
      EVP_PKEY_fromdata_init(context) == 1) {
    // Only group parameters are loaded, so the key holds the group and no key pair.
    if (EVP_PKEY_fromdata(context, &key, EVP_PKEY_KEY_PARAMETERS, params) != 1) key = nullptr;
  }
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  EVP_PKEY_CTX_free(context);
  BN_free(g);
  BN_free(p);
  return key;
}

bool is_ipv4_text(const char* text) {
  in_addr address;
  // Only dotted IPv4 text returns true; every other string counts as a host name.
  return text && inet_pton(AF_INET, text, &address) == 1;
}

}  // namespace

const char* vesk_ssl_cipher_list() { return cipher_list; }
// The choice reaches contexts built by the next init_ssl and SSL objects made after this call.
void vesk_ssl_use_cipher_list_default() { cipher_list = "HIGH:@STRENGTH:!aNULL"; }
void vesk_ssl_use_cipher_list_high() { cipher_list = "HIGH:@STRENGTH"; }
void vesk_ssl_use_cipher_list_anull() { cipher_list = "aNULL:HIGH:@STRENGTH"; }

void vesk_ssl_set_password_callback(pem_password_cb* callback) {
  // Applies only to the current context and does nothing before init_ssl. A later init_ssl makes a
  // new context without the callback.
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
  // Only forgets settings; the current context keeps what was already loaded into it.
  file_list_clear(&chain_files);
  file_list_clear(&extra_chain_files);
  file_list_clear(&certificate_files);
  file_list_clear(&private_key_files);
  init_hook = nullptr;
  static_certificate = nullptr;
  static_private_key = nullptr;
}

bool init_ssl() {
  // Writing to a socket the peer has closed would otherwise raise SIGPIPE, whose default action
  // ends the process.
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
  // SSL_CTX_set_options returns the new option mask, so 0 means no option is set at all.
  if (SSL_CTX_set_options(context, SSL_OP_NO_SSLv3) == 0)
    return init_failed("Error in init_ssl(), unable to set SSL options to disable SSLv3.");
  if (SSL_CTX_set_cipher_list(context, cipher_list) != 1)
    return init_failed("Error in init_ssl(), unable to set cipher suite?");
  // The hook runs on the new context before the DH group and certificates are loaded, and it can
  // reach the context through vesk_ssl_context.
  if (init_hook) init_hook();

  // The server role offers the 2048-bit group of the parameter cache.
  EVP_PKEY* dh = get_tmp_dh_callback(nullptr, 0, 2048);
  // The cache keeps its own reference. set0 takes over the extra reference taken here, so the
  // cached key stays valid.
  if (!dh || !EVP_PKEY_up_ref(dh)) return init_failed("Error in init_ssl(), unable to set DH parameters?");
  if (SSL_CTX_set0_tmp_dh_pkey(context, dh) != 1) {
    // On failure set0 did not take the reference, so it is dropped here.
    EVP_PKEY_free(dh);
    return init_failed("Error in init_ssl(), unable to set DH parameters?");
  }

  // The trust store of the peer check.
  if (SSL_CTX_set_default_verify_paths(context) != 1)
    return init_failed("Error in init_ssl(), unable to load the system trust store.");
  const char* extra_ca = getenv("QUENDRIS_TLS_CA_FILE");
  // An extra trusted CA file named in the environment is added on top of the system store; an
  // empty value is ignored.
  if (extra_ca && *extra_ca) {
    // A relative name counts from the directory the program started in, not from the
    // configuration directory the client works in.
    vesk_fixed_string ca_file;
    const char* start = vesk_client_get_startup_directory();
    if (extra_ca[0] != '/' && *start) {
      ca_file.append(start);
      ca_file.append("/");
    }
    ca_file.append(extra_ca);
    // is_cut means the joined path did not fit. Loading a shortened path would name a different
    // file, so init_ssl fails instead.
    if (ca_file.is_cut() || SSL_CTX_load_verify_locations(context, ca_file.text(), nullptr) != 1)
      return init_failed_file("Error in init_ssl(), unable to load trusted CA file '%s'.",
                              extra_ca);
  }

  // Chain files and extra chain files are both loaded as trusted locations for verifying peers, in
  // list order.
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
  // Certificates are loaded before keys, each list in the order added.
  for (file_entry* f = certificate_files; f; f = f->next)
    if (SSL_CTX_use_certificate_chain_file(context, f->name) != 1)
      return init_failed_file(
          "Error in init_ssl(), unable to load server certificate from file '%s'.", f->name);
  for (file_entry* f = private_key_files; f; f = f->next)
    if (SSL_CTX_use_PrivateKey_file(context, f->name, SSL_FILETYPE_PEM) != 1)
      return init_failed_file(
          "Error in init_ssl(), unable to load server private key from file '%s'.", f->name);

  if (static_certificate) {
    // A length of -1 makes the BIO take the length from the terminating NUL.
    BIO* bio = BIO_new_mem_buf(static_certificate, -1);
    X509* certificate = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!certificate) return init_failed("Unable to read static certificate.");
    int used = SSL_CTX_use_certificate(context, certificate);
    // The local reference is dropped whether or not the context accepted the certificate.
    X509_free(certificate);
    if (used != 1) return init_failed("Unable to load static certificate.");
  }
  if (static_private_key) {
    BIO* bio = BIO_new_mem_buf(static_private_key, -1);
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key) return init_failed("Unable to read static private key.");
    int used = SSL_CTX_use_PrivateKey(context, key);
    // The local key reference is dropped whether or not the context accepted it.
    EVP_PKEY_free(key);
    if (used != 1) return init_failed("Unable to load static private key.");
  }
  return true;
}

EVP_PKEY* get_tmp_dh_callback(SSL*, int is_export, int key_length) {
  // A short size that appears in the table is still served, only with a notice; 768 is such a
  // size.
  if (key_length < 1024) {
    vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_TLS,
                      "Warning in get_tmp_dh_callback(), requested short key length %4d, export "
                      "%d.", key_length, is_export);
  }
  for (dh_size& size : dh_sizes) {
    if (size.bits != key_length) continue;
    // Built on first request. A failed build stays null and is tried again on the next call.
    if (!size.cached) size.cached = build_dh(size.prime);
    // Returned without a new reference, so a caller that hands it on must take its own, as
    // init_ssl does.
    return size.cached;
  }
  vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_TLS,
                    "Warning in get_tmp_dh_callback(), unsupported key length %4d, export %d.",
                    key_length, is_export);
  return nullptr;
}

bool vesk_ssl_set_peer_check(SSL* ssl, const char* host, const char* address_text) {
  // With no verify callback, a failed chain or name check stops the handshake. The reason is read
  // back with vesk_ssl_verify_failure.
  SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
  // A host name gets SNI and a name check. An IPv4 literal, or no host at all, falls back to an
  // address check.
  bool named = host && *host && !is_ipv4_text(host);
  bool armed;
  if (named) {
    // SNI and the expected name must both be set for the check to count as armed.
    armed = SSL_set_tlsext_host_name(ssl, host) == 1 && SSL_set1_host(ssl, host) == 1;
  } else {
    // A host that is itself an IPv4 literal is preferred over the connected address.
    const char* address = host && *host ? host : address_text;
    armed = address && *address &&
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), address) == 1;
  }
  // ssl_try_connect fails the connection when this returns false.
  if (!armed) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_TLS,
                      "Error in vesk_ssl_set_peer_check(), unable to arm the certificate check "
                      "for '%s'.", named ? host : (address_text ? address_text : "(null)"));
  }
  return armed;
}

const char* vesk_ssl_verify_failure(SSL* ssl) {
  long result = SSL_get_verify_result(ssl);
  // X509_V_OK means no complaint. Any other result is turned into the library's text for it.
  return result == X509_V_OK ? nullptr : X509_verify_cert_error_string(result);
}

void vesk_ssl_error_text(char* destination, int size) {
  unsigned long code = ERR_get_error();
  // An empty queue gives fixed text instead of the library's text for code 0.
  if (code == 0) {
    snprintf(destination, size, "no error");
    return;
  }
  ERR_error_string_n(code, destination, size);
}
