/*
 * Keeps one web-login token (name, public key, private key) in a file-level store and builds
 * session paths from it. Setting always wipes the store first and copies only after every check
 * passes, which keeps the three fields all set or all empty. Building a path hashes the private
 * key with a fresh random text and appends only a short hex proof of that hash, never the key
 * itself.
 */
#include "foundation/web_login_token.h"

#include <cstring>

#include "foundation/log.h"
#include "foundation/password_hash.h"
#include "foundation/random.h"
#include "foundation/sha256.h"
#include "foundation/web_link.h"

namespace {

// A field can hold as much as a vesk_fixed_string, so the stored name and key read back into one
// without loss.
constexpr int field_size = vesk_fixed_string::capacity;
constexpr int nonce_length = 12;

struct token_store {
  char name[field_size];
  char public_key[field_size];
  char private_key[field_size];
};
token_store store;

// explicit_bzero rather than memset, so the compiler cannot drop the wipe of the key bytes as a
// dead store.
void wipe() { explicit_bzero(&store, sizeof store); }

// strnlen stops at field_size, so an overlong text is refused without being scanned in full, and
// an accepted one fits a field with its NUL, which keeps the strcpy calls within bounds.
bool fits(const char* text) { return strnlen(text, field_size) < size_t(field_size); }

bool is_path_part(const char* text) {
  for (; *text; ++text) {
    unsigned char c = (unsigned char)*text;
    if (!vesk_is_url_char(c) || c == '/' || c == '?' || c == '#') return false;
  }
  return true;
}

}  // namespace

bool vesk_client_set_web_login_token(const char* name, const char* public_key,
                                     const char* private_key) {
  wipe();
  if (!name || !*name || !public_key || !*public_key || !private_key || !*private_key) {
    return false;
  }
  if (!fits(name) || !fits(public_key) || !fits(private_key)) {
    vesk_log_message("Warning in vesk_client_set_web_login_token(), token field too long.",
                     VESK_LOG_WARNING, VESK_MODULE_STRINGS);
    return false;
  }
  if (!is_path_part(name) || !is_path_part(public_key)) {
    vesk_log_message(
        "Warning in vesk_client_set_web_login_token(), name or public key holds characters "
        "not allowed in a web path.",
        VESK_LOG_WARNING, VESK_MODULE_STRINGS);
    return false;
  }
  strcpy(store.name, name);
  strcpy(store.public_key, public_key);
  strcpy(store.private_key, private_key);
  return true;
}

void vesk_client_clear_web_login_token() { wipe(); }

const char* vesk_client_get_web_login_name() { return store.name; }

bool vesk_client_make_web_session_path(vesk_fixed_string& out) {
  if (!store.name[0]) return false;
  vesk_fixed_string nonce;
  vesk_random_base32_string(nonce, nonce_length);

  vesk_sha256_context context;
  vesk_sha256_init(context);
  vesk_sha256_update(context, store.private_key, strlen(store.private_key));
  vesk_sha256_update(context, ":", 1);
  vesk_sha256_update(context, nonce.text(), size_t(nonce.length()));
  uint8_t digest[32];
  vesk_sha256_final(context, digest);
  explicit_bzero(&context, sizeof context);
  static constexpr char hex_digits[] = "0123456789abcdef";
  char proof[13];
  // The first 6 digest bytes give the 12 lower-case hex digits, two per byte, high nibble first.
  for (int i = 0; i < 6; ++i) {
    proof[2 * i] = hex_digits[digest[i] >> 4];
    proof[2 * i + 1] = hex_digits[digest[i] & 15];
  }
  proof[12] = '\0';

  // Sized before any append so a refusal leaves out unchanged. With a one-character public key and
  // name: 8 + 1 + 1 + 12 + 1 + 12 + 1 + 1 = 37 characters.
  size_t needed = strlen("session/") + strlen(store.public_key) + 1 + 12 + 1 + nonce_length +
                  1 + strlen(store.name);
  if (out.length() + needed > size_t(vesk_fixed_string::max_length)) {
    vesk_log_message("Error in vesk_client_make_web_session_path(), output string too small.",
                     VESK_LOG_MISUSE, VESK_MODULE_STRINGS);
    return false;
  }
  out.append("session/");
  out.append(store.public_key);
  out.append('/');
  out.append(proof);
  out.append('/');
  out.append(nonce.text());
  out.append('/');
  out.append(store.name);
  return true;
}
