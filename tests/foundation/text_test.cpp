/*
 * Unit tests for the text helpers: the fixed-capacity string and its cut mark, case-insensitive
 * word comparison and abbreviation, space-separated word lists, argument splitting, integer
 * parsing, bounded copying with logged errors, wildcard matching, dash options and a keyword list
 * that grows and shrinks. Each test calls one helper or a family of them and checks the results
 * with gtest expectations. Table-driven tests stream the input into the failure message so a
 * failing row can be found. The fixed string is also the output buffer of the option tests, so its
 * capacity rules underlie those cases.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

// These checks fix the capacity at 5999 stored characters: once the string is cut, length()
// reports 6000, one more than text() holds.
TEST(FixedString, CutRules) {
  vesk_fixed_string s;
  EXPECT_EQ(s.length(), 0);
  EXPECT_STREQ(s.text(), "");

  // Six thousand characters overflow by one, so the last is dropped and the cut mark is set.
  std::string long_text(6000, 'x');
  s.append(long_text.c_str());
  EXPECT_EQ(s.length(), 6000);
  EXPECT_TRUE(s.is_cut());
  EXPECT_EQ(std::string(s.text()), std::string(5999, 'x'));
  s.append("more");  // a cut string takes nothing more
  EXPECT_EQ(std::string(s.text()).size(), 5999u);

  // Two characters arrive when only one slot is left: the first is kept, the second sets the cut
  // mark, and length becomes 6000.
  vesk_fixed_string t;
  t.append(std::string(5998, 'y').c_str());
  t.append("ab");
  EXPECT_EQ(t.length(), 6000);
  EXPECT_EQ(std::string(t.text()), std::string(5998, 'y') + "a");

  // Filled to exactly 5999 characters, the string is full but not cut, so length stays 5999.
  vesk_fixed_string u;
  u.append(std::string(5998, 'y').c_str());
  u.append("a");
  EXPECT_EQ(u.length(), 5999);
  u.append('c');  // a single character on a full string is dropped without the mark
  EXPECT_EQ(u.length(), 5999);
  // An empty append changes nothing, even on a full string.
  u.append("");
  EXPECT_EQ(u.length(), 5999);
  // A one-character C string, unlike the single char overload, does set the cut mark when it finds
  // no room.
  u.append("z");
  EXPECT_EQ(u.length(), 6000);

  // A null pointer appends the literal text (null) instead of faulting.
  vesk_fixed_string v;
  v.append(static_cast<const char*>(nullptr));
  EXPECT_STREQ(v.text(), "(null)");
}

// One row of the word_equal table; equal is the expected result for a and b.
struct word_case {
  const char* a;
  const char* b;
  bool equal;
};

// Only the first word of each side is compared, case-insensitively: text after a space or tab is
// ignored, a leading space gives an empty first word so " a" equals "", but a carriage return
// counts as part of the word.
TEST(Words, WordEqual) {
  const word_case cases[] = {
      {"QUIT", "quit now", true}, {"quit", "quitx", false}, {"", "", true},
      {"xy", "x", false},         {" a", "", true},         {"a\tb", "A", true},
      {"a\rb", "a", false},       {"\xc4", "\xe4", false},  {"Zz", "zZ", true},
  };
  for (const word_case& c : cases) EXPECT_EQ(word_equal(c.a, c.b), c.equal) << c.a << "|" << c.b;
  EXPECT_FALSE(word_equal(nullptr, "x"));
  // A 400-character word is unequal even to itself while 399 characters compare equal, so words of
  // 400 or more are refused.
  std::string long_word(400, 'k');
  EXPECT_FALSE(word_equal(long_word.c_str(), long_word.c_str()));
  std::string shorter(399, 'k');
  EXPECT_TRUE(word_equal(shorter.c_str(), shorter.c_str()));
}

// One row of the abbreviation table; result is the expected return, the matched length or 0.
struct abbrev_case {
  const char* word;
  const char* keyword;
  int minimum;
  int result;
};

// A word matches when it is a prefix of the keyword's first word and at least minimum long, and
// the return is its length; a minimum above the keyword length is clamped to it, so "ab" against
// "ab" with minimum 3 gives 2, while zero or negative minimums accept any nonempty prefix.
TEST(Words, AbbreviationWithMinimum) {
  const abbrev_case cases[] = {
      {"//qu", "//quit", 6, 0},        {"//quit", "//quit", 6, 6},
      {"//quitx", "//quit", 6, 0},     {"//DISC", "//disconnect", 6, 6},
      {"//cl", "//clear", 4, 4},       {"//c", "//clear", 4, 0},
      {"ab", "ab", 3, 2},              {"a", "ab", 3, 0},
      {"a", "ab cd", 0, 1},            {"ab", "ab cd", 3, 2},
      {"", "ab", 0, 0},                {"x", "", 0, 0},
      {"con now", "connect", 3, 3},    {"b", "abc", 0, 0},
      {"a", "ab", -1, 1},
  };
  for (const abbrev_case& c : cases) {
    EXPECT_EQ(word_abbrev_min(c.word, c.keyword, c.minimum), c.result)
        << c.word << " / " << c.keyword << " / " << c.minimum;
  }
  EXPECT_EQ(word_abbrev("CON", "connect"), 3);
  EXPECT_EQ(word_abbrev(nullptr, "connect"), 0);
  // The 400-character limit applies here too, even though the word is a real prefix of the
  // keyword.
  std::string long_word(400, 'k');
  EXPECT_EQ(word_abbrev(long_word.c_str(), (long_word + "k").c_str()), 0);
}

// word_in_list and list_has_word take word and list in opposite order, as do the two abbreviation
// variants; all_words_in_list needs every word of its second argument in the first, and two nulls
// count as a match for the abbreviating form.
TEST(Words, Lists) {
  EXPECT_TRUE(word_in_list("start", "connect restart start login"));
  EXPECT_FALSE(word_in_list("star", "connect restart start login"));
  EXPECT_TRUE(list_has_word("  a b", "B"));
  EXPECT_FALSE(word_in_list(nullptr, "a"));
  EXPECT_TRUE(word_abbrev_in_list("connect restart", "res"));
  EXPECT_FALSE(word_abbrev_in_list("connect restart", "x"));
  EXPECT_TRUE(word_abbrev_min_in_list("log", "connect restart start login", 3));
  EXPECT_FALSE(word_abbrev_min_in_list("lo", "connect restart start login", 3));
  EXPECT_TRUE(all_words_in_list("red green blue", "blue red"));
  EXPECT_FALSE(all_words_in_list("red green blue", "blue pink"));
  EXPECT_FALSE(all_words_in_list("red", nullptr));
  EXPECT_TRUE(all_words_abbrev_in_list("red green blue", "gr bl"));
  EXPECT_TRUE(all_words_abbrev_in_list(nullptr, nullptr));
  EXPECT_FALSE(all_words_abbrev_in_list(nullptr, "a"));
  // The tilde and the letter after it are skipped before matching, so "shi" matches the word but
  // "Gshiny" does not.
  EXPECT_TRUE(all_words_in_colour_text("~Ra ~Gshiny sword", "shi sw"));
  EXPECT_FALSE(all_words_in_colour_text("~Ra ~Gshiny sword", "Gshiny"));
}

// next_arg skips leading space, the first word and the whitespace after it, returning the rest or
// null; next_arg_eol splits on spaces only, so "a\tb" is one word, and gives null when a newline
// comes before the next word.
TEST(Words, ArgumentSplitting) {
  EXPECT_STREQ(next_arg("  say  hello"), "hello");
  EXPECT_EQ(next_arg("say"), nullptr);
  EXPECT_EQ(next_arg("say \t\n"), nullptr);
  EXPECT_EQ(next_arg(nullptr), nullptr);
  EXPECT_STREQ(last_arg("a b c"), "c");
  const char* one = "word";
  EXPECT_EQ(last_arg(one), one);
  EXPECT_STREQ(next_arg_eol("a\tb c"), "c");
  EXPECT_EQ(next_arg_eol("a\nb"), nullptr);
  EXPECT_EQ(next_arg_eol("a \nb"), nullptr);
}

// An optional sign and leading digits are read up to the first non-digit; leading space, a sign
// followed by a non-digit, empty text and values outside int are refused, yet a lone "+" reads as
// 0.
TEST(Text, TextToInt) {
  struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"-5", true, -5},       {"+", true, 0},          {" 5", false, 0},
      {"-x", false, 0},       {"12abc", true, 12},     {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"-2147483648", true, -2147483647 - 1},
      {"99999999999999999999", false, 0}, {"", false, 0},
  };
  for (const auto& c : cases) {
    // 777 is a sentinel: a refused text must leave the output untouched.
    int value = 777;
    EXPECT_EQ(text_to_int(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 777) << c.text;
  }
  // The output pointer may be omitted; a null text is still refused.
  EXPECT_FALSE(text_to_int(nullptr));
}

// On overflow, size - 1 characters are copied and terminated and false is returned; the log must
// name the fault without echoing the source text.
TEST(Text, SafeStrcpyReportsLengthsNotText) {
  test_support::log_capture log;
  char dest[8];
  EXPECT_FALSE(safe_strcpy(dest, "secret1234", sizeof dest));
  EXPECT_STREQ(dest, "secret1");
  std::string logged = log.text();
  EXPECT_NE(logged.find("Error in safe_strcpy(), src overflow."), std::string::npos);
  EXPECT_EQ(logged.find("secret"), std::string::npos);

  EXPECT_TRUE(safe_strcpy(dest, "1234567", sizeof dest));
  EXPECT_STREQ(dest, "1234567");
  // Each bad argument returns false and logs its own message; a null source leaves dest empty.
  EXPECT_FALSE(safe_strcpy(nullptr, "a", 4));
  EXPECT_FALSE(safe_strcpy(dest, "a", 0));
  EXPECT_FALSE(safe_strcpy(dest, nullptr, 4));
  EXPECT_STREQ(dest, "");
  logged = log.text();
  EXPECT_NE(logged.find("Error in safe_strcpy(), NULL dest."), std::string::npos);
  EXPECT_NE(logged.find("Error in safe_strcpy(), dest too short."), std::string::npos);
  EXPECT_NE(logged.find("Error in safe_strcpy(), NULL src."), std::string::npos);
}

// The star matches any run, including an empty one, matching is case-sensitive and must cover the
// whole text, and "abcbc" against "a*bc" needs the star to skip past the first "bc".
TEST(Text, WildcardMatch) {
  struct {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"soundpack", "s*p*k", true}, {"soundpack", "*pack", true}, {"soundpack", "sound", false},
      {"", "*", true},              {"", "", true},                {"a", "", false},
      {"abcbc", "a*bc", true},      {"Sound", "sound", false},     {"aXbXc", "a*X*c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(wildcard_match(c.text, c.pattern), c.match) << c.pattern;
}

// A doubled leading dash is accepted, and with VESK_OPTION_ABBREV any prefix of at least one
// character past the dash is too; an option without a dash abbreviates from its first letter.
TEST(Options, MatchAndExtract) {
  EXPECT_TRUE(option_match("--force", "-force", 0));
  EXPECT_TRUE(option_match("-force", "-force", 0));
  EXPECT_FALSE(option_match("-fo", "-force", 0));
  EXPECT_TRUE(option_match("-fo", "-force", VESK_OPTION_ABBREV));
  EXPECT_TRUE(option_match("-f", "-force", VESK_OPTION_ABBREV));
  EXPECT_FALSE(option_match("-", "-force", VESK_OPTION_ABBREV));
  EXPECT_TRUE(option_match("al", "all", VESK_OPTION_ABBREV));

  // The flag selects where the option is looked for; when it is found, the text without it is
  // written with the surrounding spaces closed up, and out stays empty when it is not found.
  struct {
    const char* text;
    const char* option;
    int flags;
    bool found;
    const char* out;
  } cases[] = {
      {"-all give sword", "-all", VESK_OPTION_FIRST, true, "give sword"},
      {"give sword -all", "-all", VESK_OPTION_FIRST, false, ""},
      {"give sword \t -all", "-all", VESK_OPTION_LAST, true, "give sword"},
      {"give  -all  sword now", "-all", VESK_OPTION_ANYWHERE, true, "give sword now"},
      {"give sword", "-all", VESK_OPTION_ANYWHERE, false, ""},
  };
  for (const auto& c : cases) {
    vesk_fixed_string out;
    EXPECT_EQ(get_option(c.text, out, c.option, c.flags), c.found) << c.text;
    EXPECT_STREQ(out.text(), c.out) << c.text;
  }

  vesk_fixed_string out;
  // 5 is a sentinel, so each call below must store 0 or 1.
  int found = 5;
  EXPECT_STREQ(get_option_value("drop -fo sword", out, "-force", &found), "drop sword");
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(get_option_value("drop sword", out, "-force", &found), "drop sword");
  EXPECT_EQ(found, 0);
  // When the text is only the option, the result is null while found is still set.
  EXPECT_EQ(get_option_value("-force", out, "-force", &found), nullptr);
  EXPECT_EQ(found, 1);
  // The word force matches here without a dash.
  EXPECT_STREQ(get_force_option("quit force", out, &found), "quit");
  EXPECT_EQ(found, 1);

  vesk_fixed_string stripped;
  // Every listed option is removed wherever it occurs, including repeats.
  strip_options("a -x b -x c -y", stripped, "-x -y");
  EXPECT_STREQ(stripped.text(), "a b c");
}

// A single dash abbreviates a bare name, a double dash must meet a double dash, and case and extra
// letters both break the match.
TEST(Options, DashOptionEqual) {
  EXPECT_TRUE(dash_option_equal("-fo", "force"));
  EXPECT_TRUE(dash_option_equal("--fo", "--force"));
  EXPECT_FALSE(dash_option_equal("-fo", "--force"));
  EXPECT_FALSE(dash_option_equal("-Fo", "force"));
  EXPECT_FALSE(dash_option_equal("fo", "force"));
  EXPECT_FALSE(dash_option_equal("-forcex", "force"));
}

// The list lives behind the pointer: adding a present word, in any case, removes it, the new elf
// lands before orc, removing the last word sets the pointer back to null, NULL in any case deletes
// the list, and a null keyword returns null.
TEST(Options, AddRemoveKeywordLine) {
  char* list = nullptr;
  EXPECT_STREQ(add_remove_keyword_line("NULL", &list), "List is already empty.");
  EXPECT_STREQ(add_remove_keyword_line("orc", &list), "Keyword added.");
  EXPECT_STREQ(add_remove_keyword_line("elf", &list), "Keyword added.");
  EXPECT_STREQ(list, "elf orc");
  EXPECT_STREQ(add_remove_keyword_line("ORC", &list), "Keyword removed.");
  EXPECT_STREQ(list, "elf");
  EXPECT_STREQ(add_remove_keyword_line("elf", &list), "Keyword removed.");
  EXPECT_EQ(list, nullptr);
  add_remove_keyword_line("a", &list);
  EXPECT_STREQ(add_remove_keyword_line("null", &list), "List deleted.");
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(add_remove_keyword_line(nullptr, &list), nullptr);
}

}  // namespace
