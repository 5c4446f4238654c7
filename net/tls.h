// The process-wide TLS context and the checks that every outgoing TLS connection applies
// to its peer.
// Layer: net (foundation, POSIX sockets, OpenSSL 3). Diagnostics: module 5.
// Threads: init_ssl and the setters run on the GUI thread during start-up, before any TLS
// object exists; afterwards the shared context is only read (SSL_new), by the GUI thread
// and by the updater thread.
//
// Peer check: every client connection verifies the peer's certificate chain against the
// system trust store (plus the PEM file named by QUENDRIS_TLS_CA_FILE, when set; a relative
// name counts from the directory the program started in), sends the host name as SNI and
// requires the certificate to match the host name, or the address when no name is known.
// A failed check is a connect failure with the reason logged.
#pragma once

#include <openssl/types.h>

// The context made by the latest init_ssl; null before.
extern SSL_CTX* vesk_ssl_context;
// The cipher list of the context and of every TLS object before it connects or accepts.
const char* vesk_ssl_cipher_list();

// Makes a new shared context (the previous one is released; TLS objects made from it keep
// it alive). False, with the reason logged, when any step fails.
bool init_ssl();

void vesk_ssl_use_cipher_list_default();  // "HIGH:@STRENGTH:!aNULL"
void vesk_ssl_use_cipher_list_high();     // "HIGH:@STRENGTH"
void vesk_ssl_use_cipher_list_anull();    // "aNULL:HIGH:@STRENGTH"
void vesk_ssl_set_password_callback(pem_password_cb* callback);
// File lists read by init_ssl; a null name is ignored. The names are copied.
void vesk_ssl_add_private_key_file(const char* name);
void vesk_ssl_add_certificate_file(const char* name);
void vesk_ssl_add_certificate_chain_file(const char* name);
void vesk_ssl_add_extra_chain_file(const char* name);
void vesk_ssl_set_init_hook(void (*hook)());
// PEM texts loaded from memory by init_ssl; the pointers are kept, not the texts.
void vesk_ssl_set_static_certificate(const char* pem);
void vesk_ssl_set_static_private_key(const char* pem);
// Forgets every file, hook and static text (for a process that sets up a second role).
void vesk_ssl_clear_settings();

// Server role: Diffie-Hellman parameters of a key length, built once per length from
// well-known safe primes (generator 2) and kept; 768, 1024, 1536, 2048, 3072 and 4096 bits.
// Other lengths, and 512 (no safe published prime, and too weak), give null with a warning.
// The key is owned by the cache.
EVP_PKEY* get_tmp_dh_callback(SSL* ssl, int is_export, int key_length);

// Arms the peer check of a client TLS object before its handshake: verification of the
// chain, SNI and the host-name match for a host name, or the address match when host is
// null, empty or itself an address (then address_text, or host, is matched). False, with
// the reason logged, when the object refuses the settings.
bool vesk_ssl_set_peer_check(SSL* ssl, const char* host, const char* address_text);
// After a failed handshake: the certificate check's complaint, or null when the failure
// was not the check.
const char* vesk_ssl_verify_failure(SSL* ssl);
// The text of the oldest queued TLS library error ("no error" when none is queued).
void vesk_ssl_error_text(char* destination, int size);
