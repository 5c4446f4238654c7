/*
 * Implements vesk_random_generator and the process-wide instance. Each step of next multiplies one
 * of eight lag words by a fixed multiplier and adds the carry. It keeps the low 32 bits in that
 * word and the high 32 as the new carry, then moves to the next word. reset and the seed functions
 * rebuild the state from a fixed start and take a snapshot, so restore can replay a seeded
 * sequence. The global instance is built on first use, and each public wrapper runs under its
 * mutex through with_global.
 */
#include "foundation/random.h"

#include <cstdio>
#include <mutex>

#include "foundation/clock.h"

namespace {

// The fixed start: any values do, as long as every instance uses the same.
constexpr uint32_t start_value = 0x2545f491u;
constexpr uint32_t start_carry = 0x1f123bb5u;
// Below 2^32, so a word times this plus a 32-bit carry always fits in 64 bits.
constexpr uint64_t multiplier = 809430660u;

}  // namespace

namespace {

// Fills the lag table from the start value with a linear congruential step.
void fill_state(uint32_t (&state)[8], uint32_t factor, uint32_t increment) {
  // The first word is always start_value; each later one is factor * x + increment, wrapping
  // modulo 2^32.
  uint32_t x = start_value;
  for (uint32_t& word : state) {
    word = x;
    x = factor * x + increment;
  }
}

}  // namespace

void vesk_random_generator::reset() {
  fill_state(state, 1664525u, 1013904223u);
  carry = start_carry;
  index = 0;
  // restore called right after reset returns to this fixed start.
  take_snapshot();
}

void vesk_random_generator::reset_alt() {
  // Other constants than reset, so words 1 to 7 differ while word 0 is the same.
  fill_state(state, 69069u, 12345u);
  carry = start_carry;
  index = 0;
  take_snapshot();
}

void vesk_random_generator::take_snapshot() {
  for (int i = 0; i < 8; ++i) saved_state[i] = state[i];
  saved_index = index;
  saved_carry = carry;
}

void vesk_random_generator::restore() {
  for (int i = 0; i < 8; ++i) state[i] = saved_state[i];
  index = saved_index;
  carry = saved_carry;
}

uint32_t vesk_random_generator::next() {
  uint64_t t = uint64_t(state[index]) * multiplier + carry;
  carry = uint32_t(t >> 32);
  state[index] = uint32_t(t);
  uint32_t value = state[index];
  // Cycles through 0 to 7.
  index = (index + 1) & 7;
  return value;
}

uint32_t vesk_random_generator::mix(int x) {
  uint32_t v = uint32_t(x);
  for (uint32_t& word : state) {
    // The sequence starts from x, so a different x changes every word.
    v = 1664525u * v + 1013904223u;
    word ^= v;
  }
  uint32_t last = 0;
  // Eight consecutive steps update each word once, from whatever index mixing starts at.
  for (int i = 0; i < 8; ++i) last = next();
  return last;
}

void vesk_random_generator::seed1(int a) {
  reset();
  mix(a);
  // Taken after mixing, so restore replays from the seeded point rather than from reset's fixed
  // start.
  take_snapshot();
}

void vesk_random_generator::seed2(int a, int b) {
  reset();
  mix(a);
  mix(b);
  take_snapshot();
}

void vesk_random_generator::seed3(int a, int b, int c) {
  reset();
  mix(a);
  mix(b);
  mix(c);
  take_snapshot();
}

void vesk_random_generator::stir(int x) {
  state[0] ^= uint32_t(x);
  // 17 steps from any index update every word at least twice.
  for (int i = 0; i < 17; ++i) next();
}

// The top 31 bits are scaled by 2^-31, so the largest result is (2^31 - 1) / 2^31.
double vesk_random_generator::next_unit() { return double(next() >> 1) * (1.0 / 2147483648.0); }

int64_t vesk_random_generator::roll_wide(int64_t n) {
  // The word is drawn before the n check, so even n below 1 advances the generator once.
  uint32_t high = next() >> 16;
  if (n < 1) return 1;
  // high is 0 to 65535, so the quotient is 0 to n - 1. With n = 6 and high = 65535, 393210 / 65536
  // gives 5, and the result is 6.
  if (n <= 10000) return int64_t(high) * n / 65536 + 1;
  // A larger n scales a full 32-bit word by 2^-32 instead, still giving 0 to n - 1 before the + 1.
  uint32_t r = next() ^ high;
  return int64_t(double(r) * double(n) / 4294967296.0) + 1;
}

int vesk_random_generator::roll(int n) { return int(roll_wide(n)); }

int vesk_random_generator::range(int a, int b) {
  int64_t smaller = a < b ? a : b;
  int64_t larger = a < b ? b : a;
  // The span of the whole int range does not fit an int, so it is rolled wide.
  return int(smaller + roll_wide(larger - smaller + 1) - 1);
}

int vesk_random_generator::dice(int k, int n) {
  // 500 rolls of at most INT32_MAX each fit int64, and the sum is then clamped.
  if (k < 1 || k > 500) return 0;
  int64_t sum = 0;
  for (int i = 0; i < k; ++i) sum += roll(n);
  return sum > INT32_MAX ? INT32_MAX : int(sum);
}

void vesk_random_generator::append_base32_chars(vesk_fixed_string& out, int count) {
  static const char alphabet[] = "0123456789abcdefghijklmnopqrstuv";
  // The top 5 bits, 0 to 31, index the 32 characters.
  for (int i = 0; i < count; ++i) out.append(alphabet[next() >> 27]);
}

void vesk_random_generator::reseed() {
  uint64_t now = uint64_t(vesk_gettimeofday_useconds());
  // Each of the eight clock bytes is passed as a signed value, so bytes 128 to 255 arrive as
  // negative ints.
  for (int i = 0; i < 8; ++i) mix(int(int8_t(uint8_t(now >> (8 * i)))));
  FILE* source = fopen("/dev/urandom", "rb");
  // Without /dev/urandom, only the clock is mixed in, silently.
  if (!source) return;
  unsigned char bytes[32];
  // A short read mixes in none of the bytes.
  if (fread(bytes, 1, sizeof bytes, source) == sizeof bytes) {
    for (unsigned char byte : bytes) mix(int(int8_t(byte)));
  }
  fclose(source);
}

void vesk_random_generator::reset_and_reseed() {
  reset();
  reseed();
}

namespace {

struct global_random {
  std::mutex lock;
  vesk_random_generator generator;
  global_random() { generator.reset_and_reseed(); }
};

// Built on first use, so a draw from another file's static initialisation finds it ready.
global_random& global() {
  // C++ initialises a function-local static once, even when several threads reach it.
  static global_random instance;
  return instance;
}

// Seeds the instance before main even when nothing draws during static initialisation.
[[maybe_unused]] const bool seeded_at_start = (global(), true);

template <typename Operation>
auto with_global(Operation operation) {
  global_random& g = global();
  // The lock spans the whole operation, so a string of characters is drawn without interleaving.
  std::lock_guard<std::mutex> hold(g.lock);
  return operation(g.generator);
}

}  // namespace

uint32_t vesk_random_next() {
  return with_global([](vesk_random_generator& r) { return r.next(); });
}

double vesk_random_unit() {
  return with_global([](vesk_random_generator& r) { return r.next_unit(); });
}

int vesk_random_roll(int n) {
  return with_global([n](vesk_random_generator& r) { return r.roll(n); });
}

int vesk_random_range(int a, int b) {
  return with_global([a, b](vesk_random_generator& r) { return r.range(a, b); });
}

int vesk_random_dice(int k, int n) {
  return with_global([k, n](vesk_random_generator& r) { return r.dice(k, n); });
}

void vesk_random_reset_global() {
  with_global([](vesk_random_generator& r) { r.reset(); });
}

void vesk_random_base32_string(vesk_fixed_string& out, int count) {
  with_global([&out, count](vesk_random_generator& r) { r.append_base32_chars(out, count); });
}

void vesk_random_hex_string(vesk_fixed_string& out, int count) {
  static const char alphabet[] = "0123456789abcdef";
  with_global([&out, count](vesk_random_generator& r) {
    // roll gives 1 to 16, so subtracting 1 indexes the table.
    for (int i = 0; i < count; ++i) out.append(alphabet[r.roll(16) - 1]);
  });
}

void vesk_random_alnum_string(vesk_fixed_string& out, int count) {
  // h, j and s never appear: each is replaced by the letter after it.
  static const char alphabet[] = "0123456789abcdefgiikklmnopqrttuvwxyz";
  // i, k and t each appear twice among the 36 characters, so each is drawn twice as often as the
  // other characters.
  with_global([&out, count](vesk_random_generator& r) {
    for (int i = 0; i < count; ++i) out.append(alphabet[r.roll(36) - 1]);
  });
}

void vesk_random_base64_string(vesk_fixed_string& out, int count) {
  static const char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  with_global([&out, count](vesk_random_generator& r) {
    // Each of the 64 characters is equally likely.
    for (int i = 0; i < count; ++i) out.append(alphabet[r.roll(64) - 1]);
  });
}
