/*
 * Tests SHA-256 against fixed digests and the system sha256sum tool, the colon-separated password
 * hash built on it, and base64 in both directions. They also cover the limits of vesk_fixed_string
 * and the log text each refusal writes. sha256_hex_of goes through the streaming init/update/final
 * calls, and expected_hash builds the password format from it, so the library's one-shot helpers
 * are checked against its own incremental path. Each refusal test opens a log_capture before the
 * calls, so it can check the message and also that no salt, digest or password ends up in the log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "foundation/base64.h"
#include "foundation/password_hash.h"
#include "foundation/sha256.h"
#include "tests/support/test_support.h"

namespace {

// Each digest byte becomes two lowercase hex characters, high nibble first: byte 0xba appends 'b'
// then 'a', giving 64 characters for the 32 bytes.
std::string sha256_hex_of(const std::string& bytes) {
  vesk_sha256_context context;
  vesk_sha256_init(context);
  vesk_sha256_update(context, bytes.data(), bytes.size());
  uint8_t digest[32];
  vesk_sha256_final(context, digest);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string hex_of(const char* text) {
  char out[65];
  // EXPECT_TRUE records a failure without leaving the helper, so a string is still returned and
  // the calling EXPECT_EQ reports the mismatch.
  EXPECT_TRUE(vesk_sha256_hex(out, text));
  return out;
}

TEST(Sha256, KnownVectors) {
  EXPECT_EQ(hex_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes in one call runs through many 64-byte blocks at once; the loop below feeds the
  // same bytes in pieces.
  std::string million(1000000, 'a');
  EXPECT_EQ(hex_of(million.c_str()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

  // Fed in uneven pieces the digest is the same, and count tracks compressed bytes.
  vesk_sha256_context context;
  vesk_sha256_init(context);
  size_t done = 0;
  // Piece sizes run 1, 8, 57, 400, 807, ... and stay at or below 997, so the pieces cross 64-byte
  // block boundaries at ever-changing offsets.
  for (size_t piece = 1; done < million.size(); piece = piece * 7 % 997 + 1) {
    // The last piece is clipped so done never passes the million.
    size_t take = std::min(piece, million.size() - done);
    vesk_sha256_update(context, million.data() + done, take);
    done += take;
  }
  // 1,000,000 is exactly 15,625 × 64, so every byte has been compressed: count reaches the full
  // million and used, the bytes still buffered, is 0.
  EXPECT_EQ(context.count, 1000000u / 64 * 64);
  EXPECT_EQ(context.used, 1000000u % 64);
  uint8_t digest[32];
  vesk_sha256_final(context, digest);
  // The full digest was compared through hex_of above; only the first and last bytes are checked
  // here.
  EXPECT_EQ(digest[0], 0xcd);
  EXPECT_EQ(digest[31], 0xd0);
}

TEST(Sha256, MatchesSha256sumOnRandomInputs) {
  test_support::temp_dir dir;
  std::mt19937 random(20240611);
  // Lengths around the padding boundaries and a few larger ones.
  for (size_t length : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 4097u}) {
    std::string bytes(length, '\0');
    // Bytes cover the full 0–255 range, NUL included; sha256_hex_of hashes by size(), so embedded
    // NULs count.
    for (char& c : bytes) c = char(random() & 0xff);
    std::string path = dir.file("input");
    test_support::write_file(path, bytes);
    test_support::process_result result = test_support::run_process({"sha256sum", path});
    ASSERT_EQ(result.exit_status, 0) << result.output;
    // sha256sum prints the 64 hex digits first, then the file name.
    EXPECT_EQ(result.output.substr(0, 64), sha256_hex_of(bytes)) << "length " << length;
  }
}

TEST(Sha256, AppendHexDigits) {
  vesk_fixed_string s;
  // A limit above 64 appends the whole digest, 12 appends the first 12 digits, and a negative
  // limit appends nothing, so the length stays 12.
  vesk_append_sha256_hex(s, "abc", 100);
  EXPECT_STREQ(s.text(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  s.clear();
  vesk_append_sha256_hex(s, "abc", 12);
  EXPECT_STREQ(s.text(), "ba7816bf8f01");
  vesk_append_sha256_hex(s, "abc", -3);
  EXPECT_EQ(s.length(), 12);

  vesk_fixed_string full;
  // 5990 characters plus 64 digits would pass the string's limit; only 9 digits fit, stopping at
  // 5999 characters, and the test expects the string not to be flagged as cut.
  full.append(std::string(5990, 'x').c_str());
  vesk_append_sha256_hex(full, "abc", 64);
  EXPECT_EQ(full.length(), 5999);
  EXPECT_FALSE(full.is_cut());
  EXPECT_EQ(std::string(full.text()).substr(5990), "ba7816bf8");

  test_support::log_capture log;
  // out starts non-empty to show that the failing call empties it.
  char out[65] = "x";
  EXPECT_FALSE(vesk_sha256_hex(out, nullptr));
  EXPECT_STREQ(out, "");
  EXPECT_NE(log.text().find("Error in vesk_sha256_hex(), NULL text."), std::string::npos);
}

// The hash the library must write for a salt and password.
std::string expected_hash(const std::string& salt, const std::string& password) {
  // The length field 20 goes with 32 hex digits, as 10 goes with 16 in the malformed cases below.
  // For salt "pepper42" the digest is taken over "20:pepper42:correct horse".
  return "00:20:" + salt + ":" + sha256_hex_of("20:" + salt + ":" + password).substr(0, 32);
}

TEST(PasswordHash, MakeAndCheck) {
  vesk_fixed_string hash;
  ASSERT_TRUE(vesk_make_password_hash(hash, "pepper42", "correct horse"));
  EXPECT_EQ(hash.text(), expected_hash("pepper42", "correct horse"));
  EXPECT_TRUE(vesk_check_password_hash(hash.text(), "correct horse"));
  EXPECT_FALSE(vesk_check_password_hash(hash.text(), "correct horsf"));
  // An empty password, a null password and an empty reference all fail rather than match.
  EXPECT_FALSE(vesk_check_password_hash(hash.text(), ""));
  EXPECT_FALSE(vesk_check_password_hash(hash.text(), nullptr));
  EXPECT_FALSE(vesk_check_password_hash("", "correct horse"));

  // An empty salt is allowed; a null salt draws a fresh one each time.
  vesk_fixed_string plain;
  ASSERT_TRUE(vesk_make_password_hash(plain, "", "pw"));
  EXPECT_TRUE(vesk_check_password_hash(plain.text(), "pw"));
  vesk_fixed_string a, b;
  // Two null-salt hashes of the same password differ only because each draws its own salt.
  ASSERT_TRUE(vesk_make_password_hash(a, nullptr, "pw"));
  ASSERT_TRUE(vesk_make_password_hash(b, nullptr, "pw"));
  EXPECT_NE(std::string(a.text()), b.text());
  // The salt starts after the 6 characters "00:20:" and is 16 characters from a 32-symbol
  // alphabet.
  std::string salt = std::string(a.text()).substr(6, 16);
  EXPECT_EQ(salt.find_first_not_of("0123456789abcdefghijklmnopqrstuv"), std::string::npos);
  EXPECT_EQ(a.text(), expected_hash(salt, "pw"));
  EXPECT_TRUE(vesk_check_password_hash(a.text(), "pw"));
}

TEST(PasswordHash, MakeRefusesWithoutWritingHalfAHash) {
  test_support::log_capture log;
  vesk_fixed_string out("keep");
  EXPECT_FALSE(vesk_make_password_hash(out, "salt", nullptr));
  EXPECT_FALSE(vesk_make_password_hash(out, "salt", ""));
  EXPECT_FALSE(vesk_make_password_hash(out, "sa:lt", "pw"));
  std::string long_password(5992, 'p');  // one character more than fits
  EXPECT_FALSE(vesk_make_password_hash(out, "salt", long_password.c_str()));
  // Every refusal above left the earlier contents "keep" in place.
  EXPECT_STREQ(out.text(), "keep");
  vesk_fixed_string nearly_full;
  // With 5960 characters, 39 remain before 5999, but "00:20:salt:" plus 32 digits needs 43, so the
  // hash is refused whole and nothing is appended.
  nearly_full.append(std::string(5960, 'x').c_str());
  EXPECT_FALSE(vesk_make_password_hash(nearly_full, "salt", "pw"));
  EXPECT_EQ(nearly_full.length(), 5960);
  std::string logged = log.text();
  EXPECT_NE(logged.find("Error in vesk_make_password_hash(), NULL or empty password."),
            std::string::npos);
  EXPECT_NE(logged.find("Error in vesk_make_password_hash(), salt holds a ':'."),
            std::string::npos);
  EXPECT_NE(logged.find("Error in vesk_make_password_hash(), salt and password too long."),
            std::string::npos);
  EXPECT_NE(logged.find("Error in vesk_make_password_hash(), output string too small."),
            std::string::npos);
}

// A malformed reference paired with the warning text it must produce.
struct refused_reference {
  std::string reference;
  const char* complaint;
};

TEST(PasswordHash, CheckRefusesMalformedReferencesWithoutQuotingThem) {
  const std::string password = "Sw0rdfish!";
  const std::string good = expected_hash("S4LTY", password);
  const std::string digits = good.substr(good.rfind(':') + 1);
  std::string upper = digits;
  for (char& c : upper) c = char(toupper(c));
  const std::string short_digits =
      sha256_hex_of("10:S4LTY:" + password).substr(0, 16);  // correct for a 16-digit hash
  // Rows cover a missing digest field, a colon inside the salt, a one-digit version or three-digit
  // length, version 01, 31 digits against a declared 32, and length fields 10, 00 and 2x.
  const refused_reference cases[] = {
      {"00:20:S4LTY", "got malformed reference input."},
      {"00:20:S4:LTY:" + digits, "got malformed reference input."},
      {"0:20:S4LTY:" + digits, "got bad version or length field in reference input."},
      {"00:200:S4LTY:" + digits, "got bad version or length field in reference input."},
      {"01:20:S4LTY:" + digits, "got bad version for reference input."},
      {"00:20:S4LTY:" + digits.substr(0, 31),
       "declared length of 32 did not match real length of 31 for reference input."},
      {"00:10:S4LTY:" + short_digits, "got unsupported length field in reference input."},
      {"00:00:S4LTY:", "got unsupported length field in reference input."},
      {"00:2x:S4LTY:" + digits, "got unsupported length field in reference input."},
  };
  // The well-formed reference must pass first, so each failure below comes from the one thing
  // changed in that row.
  ASSERT_TRUE(vesk_check_password_hash(good.c_str(), password.c_str()));
  for (const refused_reference& c : cases) {
    test_support::log_capture log;
    EXPECT_FALSE(vesk_check_password_hash(c.reference.c_str(), password.c_str())) << c.reference;
    std::string logged = log.text();
    EXPECT_NE(logged.find(std::string("Warning in vesk_check_password_hash(), ") + c.complaint),
              std::string::npos)
        << c.reference << " logged " << logged;
    // Warnings must not quote the salt, any leading digest digits or the password.
    EXPECT_EQ(logged.find("S4LTY"), std::string::npos);
    EXPECT_EQ(logged.find(digits.substr(0, 8)), std::string::npos);
    EXPECT_EQ(logged.find(password), std::string::npos);
  }
  // Upper-case digits are well-formed but never match.
  test_support::log_capture log;
  // Comparison is case-sensitive, and a mismatch is not a malformed input, so nothing is logged.
  EXPECT_FALSE(vesk_check_password_hash(("00:20:S4LTY:" + upper).c_str(), password.c_str()));
  EXPECT_EQ(log.text(), "");
}

TEST(PasswordHash, HeaderAndFinalHash) {
  vesk_fixed_string full;
  ASSERT_TRUE(vesk_make_password_hash(full, "nacl", "open sesame"));
  vesk_fixed_string h1, final_hash, regenerated;
  // The header is everything before the final colon and the final hash everything after it, so
  // joining them with ':' restores the full hash.
  ASSERT_TRUE(vesk_password_extract_h1_header(h1, full.text()));
  ASSERT_TRUE(vesk_password_extract_final_hash(final_hash, full.text()));
  EXPECT_STREQ(h1.text(), "00:20:nacl");
  EXPECT_EQ(std::string(h1.text()) + ":" + final_hash.text(), full.text());
  // Recomputing from the header and password gives the same digits, so a peer can check a password
  // given only the header.
  ASSERT_TRUE(vesk_password_regenerate_final_hash_from_h1(regenerated, h1.text(), "open sesame"));
  EXPECT_STREQ(regenerated.text(), final_hash.text());

  test_support::log_capture log;
  vesk_fixed_string out;
  // A header from a peer that declares a shorter hash would make the secret guessable.
  EXPECT_FALSE(vesk_password_regenerate_final_hash_from_h1(out, "00:00:nacl", "open sesame"));
  // Lengths 00 and 08 are both below 20 and both refused.
  EXPECT_FALSE(vesk_password_regenerate_final_hash_from_h1(out, "00:08:nacl", "open sesame"));
  EXPECT_FALSE(vesk_password_regenerate_final_hash_from_h1(out, "00:20:na:cl", "open sesame"));
  EXPECT_FALSE(vesk_password_regenerate_final_hash_from_h1(out, "00:20", "open sesame"));
  EXPECT_FALSE(vesk_password_regenerate_final_hash_from_h1(out, "01:20:nacl", "open sesame"));
  // A three-digit version field is rejected as a bad version or length field.
  EXPECT_FALSE(vesk_password_regenerate_final_hash_from_h1(out, "000:20:nacl", "open sesame"));
  EXPECT_FALSE(vesk_password_regenerate_final_hash_from_h1(out, nullptr, "open sesame"));
  EXPECT_FALSE(vesk_password_regenerate_final_hash_from_h1(out, "00:20:nacl", nullptr));
  // After all these refusals out is still empty.
  EXPECT_STREQ(out.text(), "");
  std::string logged = log.text();
  const char* prefix = "Warning in vesk_password_regenerate_final_hash_from_h1(), ";
  EXPECT_NE(logged.find(std::string(prefix) + "got unsupported length field in h1 input."),
            std::string::npos);
  EXPECT_NE(logged.find(std::string(prefix) + "got malformed h1 input."), std::string::npos);
  EXPECT_NE(logged.find(std::string(prefix) + "got bad version for h1 input."), std::string::npos);
  EXPECT_NE(logged.find(std::string(prefix) + "got bad version or length field in h1 input."),
            std::string::npos);
  EXPECT_NE(logged.find("Error in vesk_password_regenerate_final_hash_from_h1(), NULL h1."),
            std::string::npos);
  EXPECT_NE(logged.find("Error in vesk_password_regenerate_final_hash_from_h1(), NULL password."),
            std::string::npos);
  // The salt "nacl" and the password never appear in the log.
  EXPECT_EQ(logged.find("nacl"), std::string::npos);
  EXPECT_EQ(logged.find("sesame"), std::string::npos);
}

TEST(PasswordHash, ExtractRefusals) {
  test_support::log_capture log;
  vesk_fixed_string out;
  EXPECT_FALSE(vesk_password_extract_h1_header(out, nullptr));
  // Input with no colon, or with an empty part before the first colon, is malformed.
  EXPECT_FALSE(vesk_password_extract_h1_header(out, "nocolon"));
  EXPECT_FALSE(vesk_password_extract_h1_header(out, ":abc"));
  EXPECT_FALSE(vesk_password_extract_final_hash(out, nullptr));
  EXPECT_FALSE(vesk_password_extract_final_hash(out, ":abc"));
  std::string logged = log.text();
  EXPECT_NE(logged.find("Error in vesk_password_extract_h1_header(), NULL full_hash."),
            std::string::npos);
  EXPECT_NE(logged.find("Error in vesk_password_extract_h1_header(), malformed full_hash."),
            std::string::npos);
  EXPECT_NE(logged.find("Error in vesk_password_extract_final_hash(), NULL full_hash."),
            std::string::npos);
  EXPECT_NE(logged.find("Error in vesk_password_extract_final_hash(), malformed full_hash."),
            std::string::npos);
  size_t before = logged.size();
  // A well-formed header followed by an empty final hash fails without logging and leaves out
  // empty.
  EXPECT_FALSE(vesk_password_extract_final_hash(out, "00:20:salt:"));  // silent
  EXPECT_EQ(log.text().size(), before);
  EXPECT_STREQ(out.text(), "");
}

TEST(PasswordHash, Acceptability) {
  const struct {
    const char* password;
    bool acceptable;
  } cases[] = {
      {"zq9!x", false},     {"abcde", false},      {"123456", false},
      {"password", false},  {"qwerty", false},     {"1234567890", false},
      {"Password", true},   {"x7#kLm2p", true},    {"123457", true},
      {"", false},
  };
  // Five-character inputs fail, and some exact values fail too: "123456" is refused while "123457"
  // is accepted.
  for (const auto& c : cases) EXPECT_EQ(vesk_password_is_acceptable(c.password), c.acceptable)
      << c.password;
  EXPECT_FALSE(vesk_password_is_acceptable(nullptr));
}

TEST(Base64, Rfc4648VectorsBothWays) {
  const std::pair<const char*, const char*> vectors[] = {
      {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},         {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"user:pa ss", "dXNlcjpwYSBzcw=="},
  };
  for (const auto& v : vectors) {
    vesk_fixed_string encoded;
    EXPECT_TRUE(vesk_base64_encode_string(encoded, v.first));
    EXPECT_STREQ(encoded.text(), v.second);
    // 16 bytes hold the longest decoded vector, which is 10 bytes.
    char buffer[16];
    int count = vesk_base64_decode(buffer, sizeof buffer, v.second);
    EXPECT_EQ(std::string(buffer, size_t(count)), v.first);
    // decoded starts as "=" to show that decoding appends after existing text rather than
    // replacing it.
    vesk_fixed_string decoded("=");
    EXPECT_TRUE(vesk_base64_decode_to_string(decoded, v.second));
    EXPECT_EQ(std::string(decoded.text()), std::string("=") + v.first);
  }
  vesk_fixed_string empty;
  EXPECT_TRUE(vesk_base64_encode(empty, "", 0));
  // A zero or negative length encodes nothing and succeeds; null data with a positive length
  // fails.
  EXPECT_TRUE(vesk_base64_encode(empty, "x", -5));
  EXPECT_STREQ(empty.text(), "");
  EXPECT_FALSE(vesk_base64_encode(empty, nullptr, 3));

  // Every byte value survives the round trip.
  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = (unsigned char)i;
  vesk_fixed_string encoded;
  ASSERT_TRUE(vesk_base64_encode(encoded, all, 256));
  // 256 bytes are 85 full 3-byte groups plus 1 leftover byte, so 86 groups of 4 characters give
  // 344.
  EXPECT_EQ(encoded.length(), 344);
  unsigned char back[256];
  ASSERT_EQ(vesk_base64_decode(back, sizeof back, encoded.text()), 256);
  EXPECT_EQ(memcmp(all, back, 256), 0);
}

TEST(Base64, Limits) {
  // Encoding reports failure once the string holds 5999 characters (it may be cut).
  vesk_fixed_string s;
  s.append(std::string(5994, 'x').c_str());
  // 5994 plus 4 characters reaches 5998 and succeeds.
  EXPECT_TRUE(vesk_base64_encode(s, "abc", 3));
  EXPECT_EQ(s.length(), 5998);
  s.clear();
  s.append(std::string(5995, 'x').c_str());
  EXPECT_FALSE(vesk_base64_encode(s, "abc", 3));
  // After the refused call the string may already sit at 5999, so even an empty input is refused.
  EXPECT_FALSE(vesk_base64_encode(s, "abc", 0));

  test_support::log_capture log;
  char buffer[4];
  EXPECT_EQ(vesk_base64_decode(buffer, 3, "Zm9v"), 3);   // exact fit
  EXPECT_EQ(vesk_base64_decode(buffer, 2, "Zm9v"), 0);   // one byte too many
  EXPECT_EQ(vesk_base64_decode(buffer, 2, "Zm8="), 2);   // padding needs no room
  // Padding at the start is refused, and 0 is also what an empty or null text returns.
  EXPECT_EQ(vesk_base64_decode(buffer, 4, "=Zm8"), 0);
  EXPECT_EQ(vesk_base64_decode(buffer, 4, ""), 0);
  EXPECT_EQ(vesk_base64_decode(buffer, 4, nullptr), 0);
  EXPECT_EQ(vesk_base64_decode(buffer, 4, "Zm 9"), 0);   // outside the alphabet
  EXPECT_EQ(vesk_base64_decode(buffer, 4, "Zm8=junk"), 2);  // "=" ends the text
  std::string logged = log.text();
  EXPECT_NE(logged.find("Error in vesk_base64_decode(), decoded bytes do not fit."),
            std::string::npos);
  EXPECT_NE(logged.find("Warning in vesk_base64_decode(), character outside the alphabet."),
            std::string::npos);

  vesk_fixed_string out("keep");
  // The decoded bytes hold a NUL, which cannot sit inside the text string, so nothing is appended.
  EXPECT_FALSE(vesk_base64_decode_to_string(out, "AGE="));  // decodes to NUL, 'a'
  EXPECT_FALSE(vesk_base64_decode_to_string(out, "Zm!v"));
  EXPECT_STREQ(out.text(), "keep");
  vesk_fixed_string nearly_full;
  nearly_full.append(std::string(5996, 'x').c_str());
  // 5996 plus the 3 decoded bytes would reach 5999, so the decode is refused and the string is
  // left unchanged.
  EXPECT_FALSE(vesk_base64_decode_to_string(nearly_full, "Zm9v"));
  EXPECT_EQ(nearly_full.length(), 5996);

  EXPECT_EQ(vesk_base64_char_value('A'), 0);
  EXPECT_EQ(vesk_base64_char_value('+'), 62);
  EXPECT_EQ(vesk_base64_char_value('/'), 63);
  // A character outside the alphabet maps to 0, the same as 'A', and any index outside 0–63 maps
  // to '='.
  EXPECT_EQ(vesk_base64_char_value('*'), 0);
  EXPECT_EQ(vesk_base64_char(0), 'A');
  EXPECT_EQ(vesk_base64_char(63), '/');
  EXPECT_EQ(vesk_base64_char(64), '=');
  EXPECT_EQ(vesk_base64_char(-1), '=');
}

}  // namespace
