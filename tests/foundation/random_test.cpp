/*
 * Checks the random generator's state handling: the fixed start from reset and init, the separate
 * alt start, seeds taken from the fixed start, and restore's snapshot. It also checks the bounds
 * and step counts of roll, range, dice and next_unit, the alphabets and capacity limit of the
 * random string helpers, and the shared global generator's seeding before main and its locking
 * across threads. The draw helper turns a run of next() calls into a vector, so that whole
 * sequences can be compared.
 */
#include "foundation/random.h"

#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each call advances r by exactly count steps, so two generators drawn the same number of times
// stay comparable for later draws.
std::vector<uint32_t> draw(vesk_random_generator& r, int count) {
  std::vector<uint32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(r.next());
  return values;
}

TEST(RandomGenerator, ResetInstancesAgreeAndRestoreRepeats) {
  vesk_random_generator a, b;
  // Moving a one step before reset shows that reset returns to the same start as init, whatever
  // was drawn before.
  a.next();
  a.reset();
  b.init();
  EXPECT_EQ(draw(a, 50), draw(b, 50));

  vesk_random_generator alt;
  alt.reset_alt();
  a.reset();
  EXPECT_NE(draw(alt, 20), draw(a, 20));

  // restore returns to the last snapshot, not to the fixed start.
  a.seed1(42);
  // seed1 also fixes the snapshot, so restore goes back to the state right after seeding and the
  // same 30 values come out again.
  std::vector<uint32_t> first = draw(a, 30);
  a.restore();
  EXPECT_EQ(draw(a, 30), first);
  a.restore();
  a.mix(7);  // mixing after the snapshot does not move the snapshot
  a.restore();
  EXPECT_EQ(draw(a, 30), first);
}

TEST(RandomGenerator, SeedsAreRepeatableAndDistinct) {
  vesk_random_generator a, b;
  a.seed1(12345);
  b.seed1(12345);
  EXPECT_EQ(draw(a, 20), draw(b, 20));
  a.seed1(12345);
  b.seed1(12346);
  EXPECT_NE(draw(a, 20), draw(b, 20));
  a.seed2(1, 2);
  b.seed2(2, 1);
  EXPECT_NE(draw(a, 20), draw(b, 20));
  a.seed3(1, 2, 3);
  b.seed3(1, 2, 3);
  EXPECT_EQ(draw(a, 20), draw(b, 20));
  // A seed is taken from the fixed start, whatever came before.
  a.seed1(9);
  // b is first moved to the alt start; seeding it from there must still match a.
  b.reset_alt();
  b.seed1(9);
  EXPECT_EQ(draw(a, 20), draw(b, 20));
  // Two generators in the same state must part once they are stirred with different values.
  a.stir(5);
  b.stir(6);
  EXPECT_NE(draw(a, 20), draw(b, 20));
}

TEST(RandomGenerator, ReseedDiffersFromTheFixedStart) {
  vesk_random_generator fixed, seeded_a, seeded_b;
  // Two reseeds must differ from each other and from the fixed start that a default-built
  // generator draws, so the reseed source has to change between calls.
  seeded_a.reset_and_reseed();
  seeded_b.reset_and_reseed();
  std::vector<uint32_t> a = draw(seeded_a, 8);
  EXPECT_NE(a, draw(fixed, 8));
  EXPECT_NE(a, draw(seeded_b, 8));
}

TEST(RandomGenerator, RollRangeAndDiceStayInBounds) {
  vesk_random_generator r;
  r.seed1(3);
  std::set<int> sixes, spans;
  for (int i = 0; i < 2000; ++i) {
    // One side or fewer, including zero and negative counts, always gives 1.
    EXPECT_EQ(r.roll(1), 1);
    EXPECT_EQ(r.roll(0), 1);
    EXPECT_EQ(r.roll(-7), 1);
    int six = r.roll(6);
    ASSERT_TRUE(six >= 1 && six <= 6) << six;
    sixes.insert(six);
    int big = r.roll(100000);
    ASSERT_TRUE(big >= 1 && big <= 100000) << big;
    int max = r.roll(INT_MAX);
    ASSERT_GE(max, 1);
    int span = r.range(5, 3);
    ASSERT_TRUE(span >= 3 && span <= 5) << span;
    spans.insert(span);
    int negative = r.range(-10, -20);
    ASSERT_TRUE(negative >= -20 && negative <= -10) << negative;
    // The span INT_MIN..INT_MAX holds 2^32 values, more than an int can count; only the call's
    // return is checked, not its value.
    r.range(INT_MIN, INT_MAX);  // a span wider than an int must not overflow
    int sum = r.dice(3, 6);
    ASSERT_TRUE(sum >= 3 && sum <= 18) << sum;
    double unit = r.next_unit();
    ASSERT_TRUE(unit >= 0.0 && unit < 1.0) << unit;
  }
  // 2000 draws are enough for every face and every value of 3..5 to show up, so a value that can
  // never be reached shows as a missing entry.
  EXPECT_EQ(sixes.size(), 6u);
  EXPECT_EQ(spans.size(), 3u);
  // Dice counts outside 1..500 give 0. 500 one-sided dice sum to exactly 500. 500 dice of INT_MAX
  // sides can sum far past INT_MAX, and the result must still be positive.
  EXPECT_EQ(r.dice(0, 6), 0);
  EXPECT_EQ(r.dice(501, 6), 0);
  EXPECT_EQ(r.dice(500, 1), 500);
  EXPECT_EQ(r.dice(500, INT_MAX) > 0, true);
  EXPECT_EQ(r.range(4, 4), 4);
}

TEST(RandomGenerator, RollTakesOneStepUpTo10000AndTwoAbove) {
  vesk_random_generator a, b;
  // Comparing a's next value with b, which took plain steps, counts the steps roll used: one for
  // 10000 sides, two for 10001.
  a.roll(10000);
  b.next();
  EXPECT_EQ(a.next(), b.next());
  a.roll(10001);
  b.next();
  b.next();
  EXPECT_EQ(a.next(), b.next());
}

TEST(RandomStrings, AlphabetsAndLengths) {
  vesk_fixed_string out;
  vesk_random_base32_string(out, 6);
  ASSERT_EQ(out.length(), 6);
  EXPECT_EQ(std::string(out.text()).find_first_not_of("0123456789abcdefghijklmnopqrstuv"),
            std::string::npos);

  // 3000 characters are enough for every symbol to appear, so the seen set must equal the alphabet
  // exactly, with nothing outside it.
  struct {
    void (*append)(vesk_fixed_string&, int);
    std::string alphabet;
  } cases[] = {
      {vesk_random_base32_string, "0123456789abcdefghijklmnopqrstuv"},
      {vesk_random_hex_string, "0123456789abcdef"},
      {vesk_random_alnum_string, "0123456789abcdefgiklmnopqrtuvwxyz"},
      {vesk_random_base64_string,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
  };
  for (const auto& c : cases) {
    vesk_fixed_string text;
    c.append(text, 3000);
    ASSERT_EQ(text.length(), 3000);
    std::set<char> seen(text.text(), text.text() + text.length());
    EXPECT_EQ(seen, std::set<char>(c.alphabet.begin(), c.alphabet.end())) << c.alphabet;
  }
}

TEST(RandomStrings, StopAtTheCapacityWithoutTheCutMark) {
  vesk_fixed_string out;
  // After 5997 characters only two more fit, since 5999 is the most the string is shown to hold.
  // The six base32 characters stop there without setting the cut mark, and the hex call then adds
  // nothing.
  for (int i = 0; i < 5997; ++i) out.append('x');
  vesk_random_base32_string(out, 6);
  EXPECT_EQ(out.length(), 5999);
  EXPECT_FALSE(out.is_cut());
  vesk_random_hex_string(out, 3);
  EXPECT_EQ(out.length(), 5999);
}

TEST(GlobalRandom, SeededBeforeMain) {
  vesk_random_generator fixed;
  // A default-built generator gives the fixed start; the global one must already have moved away
  // from it before the test runs, and reset_global brings it back.
  std::vector<uint32_t> start = draw(fixed, 8);
  std::vector<uint32_t> global;
  for (int i = 0; i < 8; ++i) global.push_back(vesk_random_next());
  EXPECT_NE(global, start);
  vesk_random_reset_global();
  global.clear();
  for (int i = 0; i < 8; ++i) global.push_back(vesk_random_next());
  EXPECT_EQ(global, start);
}

TEST(GlobalRandom, ConcurrentDrawsLoseAndRepeatNothing) {
  // Each step taken under the lock advances the shared state exactly once, so four
  // threads together draw exactly the values one thread would have drawn.
  constexpr int per_thread = 20000;
  vesk_random_generator single;
  std::multiset<uint32_t> expected;
  // The expected multiset comes from one private generator stepped 80000 times. The threads
  // interleave in any order, but together they must draw the same values with no value lost or
  // drawn twice.
  for (int i = 0; i < 4 * per_thread; ++i) expected.insert(single.next());

  vesk_random_reset_global();
  std::vector<std::vector<uint32_t>> drawn(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&drawn, t] {
      for (int i = 0; i < per_thread; ++i) drawn[t].push_back(vesk_random_next());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::multiset<uint32_t> got;
  for (const auto& values : drawn) got.insert(values.begin(), values.end());
  EXPECT_EQ(got, expected);
}

}  // namespace
