// vesk_random_generator: the program's own pseudo-random generator, a lag-8
// multiply-with-carry generator on 32-bit words with a snapshot to return to, and the
// process-wide instance behind the vesk_random_* functions.
// Layer: foundation (libc, POSIX, pthreads).
//
// Threads: the process-wide instance is shared by the GUI thread and the soundpack updater
// thread; every vesk_random_* function holds one lock for the whole operation, so a
// multi-step draw (a string of characters) is never interleaved. It is reset and seeded
// from the clock and /dev/urandom during static initialisation, before main runs. A private
// vesk_random_generator instance belongs to one thread and takes no lock.
//
// Not for secrets: it is not a cryptographic generator.
#pragma once

#include <cstdint>

#include "foundation/fixed_string.h"

class vesk_random_generator {
public:
  vesk_random_generator() { reset(); }

  // State and snapshot := the fixed start state, the same for every instance.
  void reset();
  void init() { reset(); }
  // As reset, with start words from a second congruential sequence.
  void reset_alt();
  // State, index and carry := the snapshot.
  void restore();

  // Folds x into the eight state words, runs eight steps and returns the last value.
  uint32_t mix(int x);
  // Reset, mix the numbers in order, then take the result as the snapshot.
  void seed1(int a);
  void seed2(int a, int b);
  void seed3(int a, int b, int c);
  // XOR x into the first state word and run 17 steps.
  void stir(int x);

  uint32_t next();           // one step; the new word
  double next_unit();        // in [0, 1)
  int roll(int n);           // 1..n; 1 for n below 1
  int range(int a, int b);   // between the smaller and the larger, both included
  int dice(int k, int n);    // sum of k rolls of n; 0 when k is not in 1..500
  // Appends count characters of 0-9a-v, one step each; characters that no longer fit are
  // dropped (the steps are still taken).
  void append_base32_chars(vesk_fixed_string& out, int count);

  // Mixes in the microsecond clock and 32 bytes of /dev/urandom (when it can be read).
  void reseed();
  void reset_and_reseed();

private:
  int64_t roll_wide(int64_t n);
  void take_snapshot();

  int index = 0;
  int saved_index = 0;
  uint32_t saved_state[8] = {};
  uint32_t state[8] = {};
  uint32_t saved_carry = 0;
  uint32_t carry = 0;
};

// The process-wide instance (each call holds its lock).
uint32_t vesk_random_next();
double vesk_random_unit();
int vesk_random_roll(int n);
int vesk_random_range(int a, int b);
int vesk_random_dice(int k, int n);
void vesk_random_reset_global();
// Append count characters; they stop silently when the string holds 5999 characters.
void vesk_random_base32_string(vesk_fixed_string& out, int count);  // 0-9a-v
void vesk_random_hex_string(vesk_fixed_string& out, int count);     // 0-9a-f
void vesk_random_alnum_string(vesk_fixed_string& out, int count);   // 0-9a-z without h, j, s
void vesk_random_base64_string(vesk_fixed_string& out, int count);  // RFC 4648 alphabet
