// SHA-256 (FIPS 180-4): the digest of the packet login handshake and the web session path.
// Layer: foundation (libc only). A context belongs to one thread; the free functions keep
// no state and are safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/fixed_string.h"

struct vesk_sha256_context {
  uint64_t count;      // bytes compressed so far (a multiple of 64)
  uint32_t h[8];       // the chaining value
  uint8_t block[64];   // bytes not yet compressed
  uint32_t used;       // bytes held in block (0..63)
};

void vesk_sha256_init(vesk_sha256_context& context);
// Compresses one 64-byte block into the chaining value and adds 64 to count.
void vesk_sha256_transform(vesk_sha256_context& context, const uint8_t* block);
void vesk_sha256_update(vesk_sha256_context& context, const void* bytes, size_t length);
// Pads, compresses the rest and writes the eight words big-endian. The context must be
// initialised again before further use.
void vesk_sha256_final(vesk_sha256_context& context, uint8_t digest[32]);

// The 64 lowercase hexadecimal digits of SHA-256 of a NUL-terminated text, and a NUL.
// A null text is a caller error: the buffer gets an empty text and false comes back.
bool vesk_sha256_hex(char out[65], const char* text);
// Appends the first n digits (n clamped to 0..64) of the SHA-256 hex of the text, one
// character at a time, so a full string takes no more.
void vesk_append_sha256_hex(vesk_fixed_string& out, const char* text, int n);
