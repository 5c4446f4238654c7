/*
 * Computes SHA-256 digests step by step. init sets the state, update buffers input into 64-byte
 * blocks and runs the transform on each full one, and final pads the last block, appends the bit
 * length and writes the 32-byte digest. A context must be initialised before update and again
 * after final before reuse. digest_hex chains the three calls for one NUL-terminated text and
 * renders lowercase hex for the two public text helpers.
 */
#include "foundation/sha256.h"

#include <cstring>

#include "foundation/log.h"

namespace {

constexpr uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2,
};

constexpr char hex_digits[] = "0123456789abcdef";

// n must be 1 to 31, since a shift by 32 is undefined; every call here passes a constant in that
// range.
inline uint32_t rotate_right(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void digest_hex(const char* text, char out[65]) {
  vesk_sha256_context context;
  vesk_sha256_init(context);
  vesk_sha256_update(context, text, strlen(text));
  uint8_t digest[32];
  vesk_sha256_final(context, digest);
  for (int i = 0; i < 32; ++i) {
    // Each byte becomes two digits, high nibble first, so 0x3c gives "3c".
    out[2 * i] = hex_digits[digest[i] >> 4];
    out[2 * i + 1] = hex_digits[digest[i] & 15];
  }
  out[64] = '\0';
}

}  // namespace

void vesk_sha256_init(vesk_sha256_context& context) {
  static constexpr uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  context.count = 0;
  context.used = 0;
  memcpy(context.h, initial, sizeof initial);
  memset(context.block, 0, sizeof context.block);
}

void vesk_sha256_transform(vesk_sha256_context& context, const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Block bytes are read big-endian into words, whatever the host's byte order.
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
           uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
  }
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = context.h[0], b = context.h[1], c = context.h[2], d = context.h[3];
  uint32_t e = context.h[4], f = context.h[5], g = context.h[6], h = context.h[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
    uint32_t choose = (e & f) ^ (~e & g);
    uint32_t t1 = h + sum1 + choose + round_constants[i] + w[i];
    uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
    uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = sum0 + majority;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  context.h[0] += a;
  context.h[1] += b;
  context.h[2] += c;
  context.h[3] += d;
  context.h[4] += e;
  context.h[5] += f;
  context.h[6] += g;
  context.h[7] += h;
  // count totals only the bytes of whole blocks; final adds the bytes still buffered in used.
  context.count += 64;
}

void vesk_sha256_update(vesk_sha256_context& context, const void* bytes, size_t length) {
  if (!bytes || length == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    // take is the room left in the block, capped by the input, so a partial block carries over
    // between calls.
    size_t take = 64 - context.used;
    if (take > length) take = length;
    memcpy(context.block + context.used, p, take);
    context.used += uint32_t(take);
    p += take;
    length -= take;
    if (context.used == 64) {
      vesk_sha256_transform(context, context.block);
      context.used = 0;
    }
  }
}

void vesk_sha256_final(vesk_sha256_context& context, uint8_t digest[32]) {
  // The bit length is taken before padding, since the transforms below also add to count.
  uint64_t bits = (context.count + context.used) * 8;
  context.block[context.used++] = 0x80;
  // The 0x80 marker and the 8-byte length must fit in one block. When more than 56 bytes are in
  // use, the block is closed and the length goes in a further block. Example: 3 bytes give one
  // final block with 0x80 at offset 3 and 24 in its last byte; 60 bytes need two.
  if (context.used > 56) {
    memset(context.block + context.used, 0, 64 - context.used);
    vesk_sha256_transform(context, context.block);
    context.used = 0;
  }
  memset(context.block + context.used, 0, 56 - context.used);
  // The length fills the last eight bytes, most significant byte first.
  for (int i = 0; i < 8; ++i) context.block[56 + i] = uint8_t(bits >> (56 - 8 * i));
  vesk_sha256_transform(context, context.block);
  context.used = 0;
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = uint8_t(context.h[i] >> 24);
    digest[4 * i + 1] = uint8_t(context.h[i] >> 16);
    digest[4 * i + 2] = uint8_t(context.h[i] >> 8);
    digest[4 * i + 3] = uint8_t(context.h[i]);
  }
}

bool vesk_sha256_hex(char out[65], const char* text) {
  if (!text) {
    out[0] = '\0';
    vesk_log_message("Error in vesk_sha256_hex(), NULL text.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return false;
  }
  digest_hex(text, out);
  return true;
}

void vesk_append_sha256_hex(vesk_fixed_string& out, const char* text, int n) {
  if (!text) {
    vesk_log_message("Error in vesk_append_sha256_hex(), NULL text.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return;
  }
  // n counts hex digits and is clamped to the 64 of a full digest; n 8 appends the first 8 digits.
  if (n <= 0) return;
  if (n > 64) n = 64;
  char hex[65];
  digest_hex(text, hex);
  for (int i = 0; i < n; ++i) out.append(hex[i]);
}
