/*
 * Builds, checks and splits salted password hashes in the library's text form, and screens new
 * passwords against a fixed list. Each public function checks its input, logs what is wrong
 * without quoting the text, and returns false before appending anything to the caller's string.
 * Parsing goes through split_fields, whose callers count the colons first. fields_valid and
 * length_field_supported then gate the version and length field. final_hash computes the digest
 * that making, checking and regenerating share, so all three give the same 32 digits for the same
 * salt and password.
 */
#include "foundation/password_hash.h"


#include <cstdio>
#include <cstring>

#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/sha256.h"

namespace {

// Only the first 32 of SHA-256's 64 hex digits are kept; 32 is 0x20, which is why the length field
// must read "20".
constexpr int hash_digits = 32;
// A fresh salt is drawn from 32 characters, so 16 of them carry 80 bits.
constexpr int salt_length = 16;

// Digit strings, keyboard runs and everyday words that guessers try first.
const char* const common_passwords[] = {
    "1234",       "12345",      "123456",     "1234567",    "12345678",   "123456789",
    "1234567890", "0000",       "000000",     "111111",     "11111111",   "121212",
    "123123",     "123321",     "654321",     "666666",     "696969",     "7777777",
    "88888888",   "987654321",  "112233",     "159753",     "131313",     "202020",
    "aaaaaa",     "abc123",     "abcdef",     "abcd1234",   "qwerty",     "qwertyuiop",
    "qwerty123",  "asdfgh",     "asdfghjkl",  "zxcvbnm",    "qazwsx",     "1qaz2wsx",
    "password",   "password1",  "passw0rd",   "letmein",    "welcome",    "login",
    "admin",      "administer", "secret",     "iloveyou",   "trustno1",   "whatever",
    "monkey",     "dragon",     "master",     "shadow",     "sunshine",   "princess",
    "football",   "baseball",   "soccer",     "hockey",     "basketball", "superman",
    "batman",     "starwars",   "pokemon",    "michael",    "jennifer",   "jordan",
    "charlie",    "thomas",     "hunter",     "ranger",     "buster",     "tigger",
    "killer",     "summer",     "winter",     "spring",     "autumn",     "flower",
    "cheese",     "cookie",     "chocolate",  "banana",     "orange",     "purple",
    "freedom",    "computer",   "internet",   "matrix",     "mustang",    "harley",
    "ferrari",    "corvette",   "pepper",     "ginger",     "maggie",     "lovely",
    "friends",    "forever",    "hello",      "hello123",   "access",     "changeme",
    "default",    "guest",      "test",       "test123",    "testing",    "player",
    "gamer",      "wizard",     "warrior",    "knight",     "dungeon",    "quendris",
    "mudder",     "zombie",
};
// Two adjacent literals with a lost comma would merge into one entry, so pinning the count makes
// such an edit fail to compile.
static_assert(sizeof common_passwords / sizeof common_passwords[0] == 116,
              "the common-password list holds 116 entries");

void log_error(const char* text) { vesk_log_message(text, VESK_LOG_ERROR, VESK_MODULE_STRINGS); }

// Callers require the exact shape before split_fields runs: three colons for a full hash, two for
// a header.
int count_colons(const char* text) {
  int count = 0;
  for (; *text; ++text) count += *text == ':';
  return count;
}

// Fields of a header "VV:LL:SALT" with or without ":HASH" behind it.
struct hash_fields {
  const char* version;
  int version_length;
  const char* length_field;
  int length_field_length;
  const char* salt;
  int salt_length;
  const char* hash;  // null for a header
};

// Requires at least two colons, which callers ensure with count_colons; only the third is
// optional. The fields point into text and are not terminated, hence the lengths. For example,
// "00:20:abc:" followed by digits gives lengths 2, 2 and 3, with hash at the digits. "00:20:abc"
// gives a salt of length 3 and a null hash.
hash_fields split_fields(const char* text) {
  hash_fields f{};
  f.version = text;
  const char* colon = strchr(text, ':');
  f.version_length = int(colon - text);
  f.length_field = colon + 1;
  colon = strchr(f.length_field, ':');
  f.length_field_length = int(colon - f.length_field);
  f.salt = colon + 1;
  colon = strchr(f.salt, ':');
  f.salt_length = colon ? int(colon - f.salt) : int(strlen(f.salt));
  f.hash = colon ? colon + 1 : nullptr;
  return f;
}

// Any other character yields 0. A length field such as "2g" parses as 32, yet it still fails
// length_field_supported, which demands exactly "20".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Checks version and length field; logs what is wrong with the named input.
bool fields_valid(const hash_fields& f, const char* function, const char* input) {
  // Both fields must be two characters long before the strncmp calls below read two.
  if (f.version_length != 2 || f.length_field_length != 2) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS,
                      "Warning in %s(), got bad version or length field in %s input.", function,
                      input);
    return false;
  }
  if (strncmp(f.version, "00", 2) != 0) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS,
                      "Warning in %s(), got bad version for %s input.", function, input);
    return false;
  }
  return true;
}

bool length_field_supported(const hash_fields& f, const char* function, const char* input) {
  // Compared as text, so this check stands apart from the value hex_value computes.
  if (strncmp(f.length_field, "20", 2) == 0) return true;
  vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS,
                    "Warning in %s(), got unsupported length field in %s input.", function, input);
  return false;
}

// The 32 digits of SHA-256 of "20:" + salt + ":" + password into digits (33 bytes);
// false when the text would not fit whole.
bool final_hash(const char* salt, int salt_chars, const char* password, char* digits,
                const char* function) {
  // The salt is copied character by character because a salt from split_fields runs on to its ':'.
  // Salt "abc" and password "pw" hash the text "20:abc:pw".
  vesk_fixed_string text("20:");
  for (int i = 0; i < salt_chars; ++i) text.append(salt[i]);
  text.append(':');
  text.append(password);
  // A cut text would be the digest of a different input, so it is refused rather than hashed.
  if (text.is_cut()) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS,
                      "Error in %s(), salt and password too long.", function);
    return false;
  }
  // 64 hex digits and a terminator; the first 32 are copied and terminated.
  char hex[65];
  vesk_sha256_hex(hex, text.text());
  memcpy(digits, hex, hash_digits);
  digits[hash_digits] = '\0';
  return true;
}

bool has_room(const vesk_fixed_string& out, size_t needed, const char* function) {
  // Everything out already holds plus needed must fit.
  if (out.length() + needed <= size_t(vesk_fixed_string::max_length)) return true;
  vesk_log_messagef(VESK_LOG_MISUSE, VESK_MODULE_STRINGS, "Error in %s(), output string too small.",
                    function);
  return false;
}

void append_span(vesk_fixed_string& out, const char* text, size_t count) {
  for (size_t i = 0; i < count; ++i) out.append(text[i]);
}

// Comparison whose time does not depend on where the texts differ.
bool same_digits(const char* a, const char* b, int count) {
  // The loop ORs the XOR of every pair, so it always runs all count characters. It reads count
  // bytes of both texts; the caller has checked that the reference hash is exactly 32 long.
  unsigned char difference = 0;
  for (int i = 0; i < count; ++i) difference |= (unsigned char)(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

bool vesk_make_password_hash(vesk_fixed_string& out, const char* salt, const char* password) {
  const char* function = "vesk_make_password_hash";
  if (!password || !*password) {
    vesk_log_message("Error in vesk_make_password_hash(), NULL or empty password.",
                     VESK_LOG_MISUSE, VESK_MODULE_STRINGS);
    return false;
  }
  // salt points into fresh_salt, which lives until the function returns.
  vesk_fixed_string fresh_salt;
  if (!salt) {
    vesk_random_base32_string(fresh_salt, salt_length);
    salt = fresh_salt.text();
  }
  // A ':' would shift the fields when the hash is split later.
  if (strchr(salt, ':')) {
    vesk_log_message("Error in vesk_make_password_hash(), salt holds a ':'.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return false;
  }
  char digits[hash_digits + 1];
  // Both the hash and the room are checked before anything is appended.
  if (!final_hash(salt, int(strlen(salt)), password, digits, function)) return false;
  // 7 counts "00:20:" and the ':' before the digits; a 16-character salt needs 7 + 16 + 32 = 55.
  if (!has_room(out, 7 + strlen(salt) + hash_digits, function)) return false;
  out.append("00:20:");
  out.append(salt);
  out.append(':');
  out.append(digits);
  return true;
}

bool vesk_check_password_hash(const char* reference, const char* password) {
  const char* function = "vesk_check_password_hash";
  if (!reference || !*reference || !password || !*password) return false;
  // Three colons are exact because a salt can never hold one.
  if (count_colons(reference) != 3) {
    log_error("Warning in vesk_check_password_hash(), got malformed reference input.");
    return false;
  }
  hash_fields f = split_fields(reference);
  if (!fields_valid(f, function, "reference")) return false;
  // "20" gives 2 * 16 + 0 = 32. Matching this against the real length means same_digits never
  // reads past a shorter hash.
  int declared = hex_value(f.length_field[0]) * 16 + hex_value(f.length_field[1]);
  int real = int(strlen(f.hash));
  if (declared != real) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS,
                      "Warning in vesk_check_password_hash(), declared length of %d did not match "
                      "real length of %d for reference input.", declared, real);
    return false;
  }
  // Even a declared length of 32 must also be spelled "20".
  if (!length_field_supported(f, function, "reference")) return false;
  char digits[hash_digits + 1];
  if (!final_hash(f.salt, f.salt_length, password, digits, function)) return false;
  return same_digits(digits, f.hash, hash_digits);
}

bool vesk_password_regenerate_final_hash_from_h1(vesk_fixed_string& out, const char* h1,
                                                 const char* password) {
  const char* function = "vesk_password_regenerate_final_hash_from_h1";
  if (!h1) {
    log_error("Error in vesk_password_regenerate_final_hash_from_h1(), NULL h1.");
    return false;
  }
  if (!password) {
    log_error("Error in vesk_password_regenerate_final_hash_from_h1(), NULL password.");
    return false;
  }
  // A header is a full hash without its last ':' and digits, such as "00:20:abc". It has no hash
  // part, so no declared length is checked.
  if (count_colons(h1) != 2) {
    log_error(
        "Warning in vesk_password_regenerate_final_hash_from_h1(), got malformed h1 input.");
    return false;
  }
  hash_fields f = split_fields(h1);
  if (!fields_valid(f, function, "h1")) return false;
  if (!length_field_supported(f, function, "h1")) return false;
  char digits[hash_digits + 1];
  if (!final_hash(f.salt, f.salt_length, password, digits, function)) return false;
  // Only the 32 digits are appended, not the header.
  if (!has_room(out, hash_digits, function)) return false;
  out.append(digits);
  return true;
}

bool vesk_password_extract_h1_header(vesk_fixed_string& out, const char* full_hash) {
  if (!full_hash) {
    log_error("Error in vesk_password_extract_h1_header(), NULL full_hash.");
    return false;
  }
  const char* last = strrchr(full_hash, ':');
  // A colon at the very start would leave an empty header.
  if (!last || last == full_hash) {
    log_error("Error in vesk_password_extract_h1_header(), malformed full_hash.");
    return false;
  }
  // For "00:20:abc:" followed by digits, count is 9 and out receives "00:20:abc".
  size_t count = size_t(last - full_hash);
  if (!has_room(out, count, "vesk_password_extract_h1_header")) return false;
  append_span(out, full_hash, count);
  return true;
}

bool vesk_password_extract_final_hash(vesk_fixed_string& out, const char* full_hash) {
  if (!full_hash) {
    log_error("Error in vesk_password_extract_final_hash(), NULL full_hash.");
    return false;
  }
  const char* last = strrchr(full_hash, ':');
  if (!last || last == full_hash) {
    log_error("Error in vesk_password_extract_final_hash(), malformed full_hash.");
    return false;
  }
  // A trailing ':' leaves no final hash; this returns false without a log line.
  if (!last[1]) return false;
  if (!has_room(out, strlen(last + 1), "vesk_password_extract_final_hash")) return false;
  out.append(last + 1);
  return true;
}

bool vesk_password_is_acceptable(const char* password) {
  // strlen counts bytes, so a multi-byte UTF-8 character counts for more than one.
  if (!password || strlen(password) < 6) return false;
  for (const char* common : common_passwords) {
    // The match is case-sensitive, so "Password" passes this check.
    if (strcmp(password, common) == 0) return false;
  }
  return true;
}
