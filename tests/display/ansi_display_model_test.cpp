// The ANSI display model: the escape parser with its quirks, styled runs, the per-line
// hook, follow/freeze, and the HTML and plain-text logs byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "display/ansi_colors.h"
#include "display/ansi_display_model.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace {

class ansi_test : public ::testing::Test {
protected:
  void SetUp() override {
    int widths[256] = {};
    for (int c = 32; c <= 126; ++c) widths[c] = 10;
    d.textctrl.set_char_widths(widths, 10);
    d.textctrl.set_size(1000, 50);  // 5 visible rows
  }
  void feed(const std::string& bytes) { d.display_socket_data(bytes.data(), (int)bytes.size()); }
  // Text and colour of each piece of a line.
  std::string pieces(int line) {
    std::string out;
    d.textctrl.for_each_line_piece(line, [&](const char* p, int n, uint32_t color) {
      char hex[16];
      snprintf(hex, sizeof hex, "%06x", color);
      out += std::string(p, n) + "@" + hex + " ";
    });
    return out;
  }
  std::string html(time_t when = 0) {
    test_support::temp_dir dir;
    FILE* f = fopen(dir.file("log.html").c_str(), "w");
    EXPECT_TRUE(d.write_html_log(f, when));
    fclose(f);
    return test_support::read_file(dir.file("log.html"));
  }
  std::string text_log() {
    test_support::temp_dir dir;
    FILE* f = fopen(dir.file("log.txt").c_str(), "w");
    EXPECT_TRUE(d.write_text_log(f));
    fclose(f);
    return test_support::read_file(dir.file("log.txt"));
  }
  vesk_ansi_display_model d;
};

TEST_F(ansi_test, parser_cases) {
  struct {
    std::vector<std::string> batches;
    std::string shown;  // line 0 as text@colour pieces
  } cases[] = {
      {{"\x1b[1m\x1b[31mx"}, "x@ff5555 "},
      {{"\x1b[1;31mx"}, "31mx@a0a0a0 "},           // one parameter per sequence
      {{"\x1b[3", "1mx"}, "x@aa0000 "},            // split across batches
      {{"\x1b[2m\x1b[32mg\x1b[22mh"}, "g@005500 h@00aa00 "},
      {{"\x1b[1m\x1b[0mz"}, "z@a0a0a0 "},           // 0 resets to the default colour
      {{"caf\xe9!"}, "caf.!@a0a0a0 "},              // bytes >= 128 show as "."
      {{"a\rb\x07" "c\x7f" "d"}, "abcd@a0a0a0 "},   // CR, BEL and DEL are dropped
      {{"\x1b[30mx\x1b[39my"}, "xy@a0a0a0 "},       // rejected codes keep the colour
      {{"\x1b[99999999999999999999999mq"}, "q@a0a0a0 "},  // absurd parameter
      {{"\x1b[5A\x1bZk"}, "k@a0a0a0 "},             // other final bytes and escapes
  };
  for (auto& c : cases) {
    vesk_ansi_display_model fresh;
    fresh.textctrl.set_size(1000, 50);
    for (auto& b : c.batches) fresh.display_socket_data(b.data(), (int)b.size());
    std::string out;
    fresh.textctrl.for_each_line_piece(0, [&](const char* p, int n, uint32_t color) {
      char hex[16];
      snprintf(hex, sizeof hex, "%06x", color);
      out += std::string(p, n) + "@" + hex + " ";
    });
    EXPECT_EQ(out, c.shown) << c.batches[0];
  }
}

// Text reaches the scrollback in pieces of at most 256 input bytes, so each piece's tabs
// expand within the scrollback's 5999 characters per append, and high bytes, dropped bytes
// and escapes anywhere in a long stretch leave the rest as it was.
TEST_F(ansi_test, long_stretches_keep_every_character) {
  d.textctrl.set_wrap(false);
  feed(std::string(1000, '\t') + "x\n");
  EXPECT_EQ(d.textctrl.line_text(0), std::string(8000, ' ') + "x");
  std::string mixed, shown;
  for (int i = 0; i < 700; ++i) {
    mixed += (char)('a' + i % 26);
    shown += (char)('a' + i % 26);
    if (i % 97 == 0) mixed += "\xe9", shown += ".";
    if (i % 131 == 0) mixed += "\r\x01\x7f";
    if (i % 251 == 0) mixed += "\x1b[0m";
  }
  for (size_t cut : {(size_t)1, (size_t)255, (size_t)256, (size_t)257, mixed.size()}) {
    vesk_ansi_display_model fresh;
    fresh.textctrl.set_wrap(false);
    fresh.display_socket_data(mixed.data(), (int)cut);
    fresh.display_socket_data(mixed.data() + cut, (int)(mixed.size() - cut));
    EXPECT_EQ(fresh.textctrl.line_text(0), shown) << "cut at " << cut;
  }
}

TEST_F(ansi_test, bad_codes_are_logged) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  feed("\x1b[30m\x1b[5A\x1bZ");
  std::string text = log.text();
  EXPECT_NE(text.find("error in vesk_ansi_display::process_ansi_code() - bad value '48'.\n"),
            std::string::npos);
  EXPECT_NE(text.find("process_ansi_code(2) - ignoring unhandled code 65.\n"), std::string::npos);
  EXPECT_NE(text.find("process_ansi_code(1) - got unhandled code 90.\n"), std::string::npos);
}

TEST_F(ansi_test, reverse_greys_the_whole_pane) {
  feed("\x1b[7mx");
  EXPECT_EQ(d.textctrl.get_background(), 0x404040u);
  feed("\x1b[0my");
  EXPECT_EQ(d.textctrl.get_background(), 0x000000u);
}

TEST_F(ansi_test, escape_c_pushes_text_off_the_screen) {
  feed("ab\x1b" "c");
  EXPECT_EQ(d.textctrl.get_last_line(), 2 * 5 + 1);
  EXPECT_EQ(d.textctrl.line_text(0), "ab");
}

TEST_F(ansi_test, escape_c_on_a_blank_screen_adds_nothing) {
  feed("text\n");
  feed("\x1b" "c");
  const int after_one = d.textctrl.get_last_line();
  EXPECT_EQ(after_one, 1 + 2 * 5 + 1);
  const size_t memory = d.memory_bytes();
  // A megabyte of clears on the cleared screen costs nothing.
  std::string clears;
  for (int i = 0; i < 2048; ++i) clears += "\x1b" "c";
  for (size_t sent = 0; sent < (1u << 20); sent += clears.size()) feed(clears);
  EXPECT_EQ(d.textctrl.get_last_line(), after_one);
  EXPECT_EQ(d.memory_bytes(), memory);
  // Blanks and colour changes leave the screen blank.
  feed("  \x1b[0m\x1b" "c\t\x1b" "c");
  EXPECT_EQ(d.textctrl.get_last_line(), after_one);
  // Text on the screen makes the next clear push it off again.
  feed("more");
  feed("\x1b" "c");
  EXPECT_EQ(d.textctrl.get_last_line(), after_one + 2 * 5 + 1);
}

// In a pane that does not wrap only what shows counts: text beyond the pane's edge leaves
// the screen blank, so a clear looks at the screen, not at the whole of a long line.
TEST_F(ansi_test, escape_c_looks_only_at_what_the_pane_shows) {
  d.set_wrap(false);
  feed(std::string(100 * 1000, ' ') + "x");  // the x lies far beyond the 100 columns
  const int lines = d.textctrl.get_last_line();
  feed("\x1b" "c");
  EXPECT_EQ(d.textctrl.get_last_line(), lines);
  feed("\n" + std::string(99, ' ') + "x");  // the x in the last column shows
  feed("\x1b" "c");
  EXPECT_EQ(d.textctrl.get_last_line(), lines + 1 + 2 * 5 + 1);
}

// A printable byte before each clear defeats the blank-screen check: a megabyte of
// "x ESC c" still grows the scrollback and the runs only up to their bound, and text
// afterwards shows as ever.
TEST_F(ansi_test, clears_after_text_stay_within_the_scrollback_bound) {
  std::string flood;
  for (int i = 0; i < 4096; ++i) flood += "x\x1b" "c";
  for (size_t sent = 0; sent < (1u << 20); sent += flood.size()) feed(flood);
  feed("after the flood\n");
  EXPECT_LE(d.textctrl.get_last_line() + 1, vesk_textctrl_model::default_max_lines);
  EXPECT_LE(d.runs().line_count(), vesk_run_store::default_max_lines);
  EXPECT_LT(d.memory_bytes(), size_t(24) << 20);
  EXPECT_EQ(d.textctrl.line_text(d.textctrl.get_last_line() - 1), "after the flood");
  EXPECT_EQ(d.textctrl.get_scroll_position(), d.textctrl.get_last_line());
  const std::string log = text_log();
  EXPECT_EQ(log.substr(log.size() - 18), "\n\nafter the flood\n");
  EXPECT_EQ(log.rfind("x\n"), log.size() - 18 - 2 * 5);
}

// A pane that holds a few lines (a popup, a quiet channel) costs a few kilobytes; its
// storage grows with its text, read back whole across the doublings and blocks.
TEST_F(ansi_test, storage_grows_with_the_text) {
  feed("\x1b[32mone line\n");
  EXPECT_LT(d.memory_bytes(), size_t(64) << 10);
  std::string sent = "one line\n";
  for (int i = 0; i < 50000; ++i) {
    const std::string line = "line " + std::to_string(i) + " of some length\n";
    feed(line);
    sent += line;
  }
  EXPECT_GT(sent.size(), size_t(1) << 20);
  EXPECT_EQ(text_log(), sent);
  EXPECT_EQ(d.textctrl.line_text(50000), "line 49999 of some length");
}

// The saved logs hold what the scrollback keeps: the newest lines, from the start of one.
TEST_F(ansi_test, saved_logs_keep_what_the_scrollback_keeps) {
  d.set_scrollback_limits(50, 1 << 20);
  std::string sent;
  for (int i = 0; i < 500; ++i) {
    const std::string line = "\x1b[3" + std::to_string(1 + i % 7) + "mline " +
                             std::to_string(i) + "\n";
    feed(line);
    sent += "line " + std::to_string(i) + "\n";
  }
  const std::string log = text_log();
  EXPECT_LE(d.runs().line_count(), 50);
  EXPECT_GE(d.runs().line_count(), 45);
  EXPECT_EQ(log.rfind("line ", 0), 0u) << log;
  EXPECT_EQ(sent.substr(sent.size() - log.size()), log);
  std::string shown;
  for (int line = 0; line < d.textctrl.get_last_line(); ++line)
    shown += d.textctrl.line_text(line) + "\n";
  EXPECT_EQ(sent.substr(sent.size() - shown.size()), shown);
  // A rebuild from the runs shows the same kept text in its colours.
  std::vector<std::string> before;
  for (int line = 0; line <= d.textctrl.get_last_line(); ++line) before.push_back(pieces(line));
  d.rerender();
  std::vector<std::string> after;
  for (int line = 0; line <= d.textctrl.get_last_line(); ++line) after.push_back(pieces(line));
  // The runs and the pane keep their bounds apart, so one may hold a line or so more.
  const size_t common = std::min(before.size(), after.size());
  EXPECT_GE(common, 45u);
  EXPECT_TRUE(std::equal(before.end() - common, before.end(), after.end() - common));
  const std::string page = html();
  EXPECT_NE(page.find("<span class=\"white\">line 496\n</span>"), std::string::npos);
  EXPECT_EQ(page.find(">line 440\n"), std::string::npos);
}

// A line longer than the pane's bound keeps its newest part, whatever the line is made of
// (bytes without width, text in a pane that does not wrap, colour changes, escapes and
// UTF-8 cut anywhere) and however it arrives: the scrollback and the runs for the logs
// stay within the bound, what is kept is the end of what was sent, each character in its
// colour, the line before it stays while the bound allows, and text afterwards shows.
TEST_F(ansi_test, a_line_longer_than_the_bound_keeps_its_newest_part) {
  constexpr uint64_t bound = 64 << 10;
  struct {
    const char* what;
    bool wrap;
    std::vector<int> piece_sizes;  // the flood is fed in pieces of these sizes in turn
    // One stretch of the flood: what is sent, and what it shows.
    void (*stretch)(int i, std::string* sent, std::string* shown);
  } cases[] = {
      {"zero-width bytes at once", true, {60000},
       [](int, std::string* sent, std::string* shown) {
         sent->append(1000, '\x1c');
         shown->append(1000, '\x1c');
       }},
      {"zero-width bytes a byte at a time", true, {1, 2, 3},
       [](int, std::string* sent, std::string* shown) {
         sent->append(1000, '\x1c');
         shown->append(1000, '\x1c');
       }},
      {"text in a pane that does not wrap", false, {256, 4096, 7},
       [](int i, std::string* sent, std::string* shown) {
         const std::string word = "word" + std::to_string(i) + " ";
         *sent += word;
         *shown += word;
       }},
      {"colours, escapes and UTF-8 cut anywhere", false, {1, 5, 13, 300},
       [](int i, std::string* sent, std::string* shown) {
         // Red r (and the dots of an e with acute), green g, yellow y, zero-width bytes in
         // each colour.
         static const char* const codes[] = {"31", "32", "33"};
         static const char letters[] = {'r', 'g', 'y'};
         const int c = i % 3;
         *sent += std::string("\x1b[") + codes[c] + "m";
         sent->append((size_t)(1 + i % 5), letters[c]);
         shown->append((size_t)(1 + i % 5), letters[c]);
         sent->append(2, '\x1c');
         shown->append(2, '\x1c');
         if (c == 0) {
           *sent += "\xc3\xa9";
           *shown += "..";
         }
       }},
  };
  for (const auto& c : cases) {
    vesk_ansi_display_model pane;
    int widths[256] = {};
    for (int ch = 32; ch <= 126; ++ch) widths[ch] = 10;
    pane.textctrl.set_char_widths(widths, 10);
    pane.textctrl.set_size(1000, 50);
    pane.set_scrollback_limits(1000, bound);
    pane.textctrl.set_wrap(c.wrap);
    const std::string before = "the line before\n";
    pane.display_socket_data(before.data(), (int)before.size());
    std::string sent, shown;
    size_t fed = 0;
    size_t piece = 0;
    auto feed_up_to = [&](size_t size) {
      while (sent.size() < size) c.stretch((int)(sent.size() % 100000), &sent, &shown);
      while (fed < sent.size()) {
        const size_t n = std::min<size_t>((size_t)c.piece_sizes[piece++ % c.piece_sizes.size()],
                                          sent.size() - fed);
        pane.display_socket_data(sent.data() + fed, (int)n);
        fed += n;
        ASSERT_LE(pane.textctrl.kept_bytes(), bound) << c.what << " at " << fed;
        ASSERT_LE(pane.runs().kept_bytes(), bound) << c.what << " at " << fed;
      }
    };
    // Below the bound the line before stays.
    feed_up_to(bound / 4);
    ASSERT_EQ(pane.textctrl.get_last_line(), 1) << c.what;
    EXPECT_EQ(pane.textctrl.line_text(0), "the line before") << c.what;
    feed_up_to(5 * bound);
    const vesk_textctrl_model& text = pane.textctrl;
    std::string kept;
    for (int line = 0; line <= text.get_last_line(); ++line) kept += text.line_text(line);
    EXPECT_EQ(text.get_dropped_lines() > 0, true) << c.what;
    EXPECT_GT(text.kept_bytes(), bound / 2) << c.what;
    ASSERT_LE(kept.size(), shown.size()) << c.what;
    EXPECT_TRUE(shown.compare(shown.size() - kept.size(), kept.size(), kept) == 0) << c.what;
    // Each kept character in its colour (red, green, yellow as the letters say).
    const bool coloured = std::string(c.what).find("colours") == 0;
    for (int line = 0; line <= text.get_last_line() && coloured; ++line) {
      text.for_each_line_piece(line, [&](const char* p, int n, uint32_t colour) {
        for (int k = 0; k < n; ++k) {
          if (p[k] == 'r' || p[k] == '.') {
            EXPECT_EQ(colour, 0xaa0000u) << c.what;
          }
          if (p[k] == 'g') {
            EXPECT_EQ(colour, 0x00aa00u) << c.what;
          }
          if (p[k] == 'y') {
            EXPECT_EQ(colour, 0xaa8800u) << c.what;
          }
        }
      });
    }
    // The saved log holds the newest part of the line too (control bytes written as dots).
    test_support::temp_dir dir;
    FILE* file = fopen(dir.file("log.txt").c_str(), "w");
    ASSERT_TRUE(pane.write_text_log(file));
    fclose(file);
    const std::string log = test_support::read_file(dir.file("log.txt"));
    std::replace(shown.begin(), shown.end(), '\x1c', '.');
    EXPECT_GT(pane.runs().kept_bytes(), bound / 2) << c.what;
    ASSERT_LE(log.size(), shown.size()) << c.what;
    EXPECT_TRUE(shown.compare(shown.size() - log.size(), log.size(), log) == 0) << c.what;
    // Text afterwards shows as ever.
    pane.display_socket_data("\x1b[0m\nafter\n", 12);
    EXPECT_EQ(text.line_text(text.get_last_line() - 1), "after") << c.what;
    EXPECT_LE(pane.memory_bytes(), 2 * bound + (size_t(1) << 20) + (64 << 10)) << c.what;
  }
}

// Client text has its own escapes: the server parser's state is left as it was, so a
// server sequence cut around a client message still completes, and neither loses a byte.
TEST_F(ansi_test, client_text_leaves_the_server_parser_alone) {
  const std::string echo = "\x1b[0m\n\x1b[1m\x1b[33m>\x1b[0mlook\x1b[1m\x1b[33m<\x1b[0m\n";
  struct {
    std::string before, after;  // the server stream, cut where the client text comes
  } cases[] = {
      {"abc \x1b[3", "1mred\n"},
      {"abc \x1b[", "31mred\n"},
      {"abc \x1b", "[31mred\n"},
      {"abc \x1b[1m\x1b[31", "mred\n"},
  };
  auto text_of = [](const vesk_ansi_display_model& m) {
    std::string all;
    for (int line = 0; line <= m.textctrl.get_last_line(); ++line) {
      all += m.textctrl.line_text(line);
      if (m.textctrl.line_hard_newline(line)) all += "\n";
    }
    return all;
  };
  for (const auto& c : cases) {
    vesk_ansi_display_model alone, mixed;
    for (vesk_ansi_display_model* m : {&alone, &mixed}) m->textctrl.set_size(1000, 50);
    const std::string stream = c.before + c.after;
    alone.display_socket_data(stream.data(), (int)stream.size());
    mixed.display_socket_data(c.before.data(), (int)c.before.size());
    mixed.write_client_text(echo.c_str());
    mixed.display_socket_data(c.after.data(), (int)c.after.size());
    EXPECT_EQ(text_of(alone), "abc red\n") << c.before;
    EXPECT_EQ(text_of(mixed), "abc \n>look<\nred\n") << c.before;
    // The server's colour still reaches its text.
    uint32_t red = 0;
    mixed.textctrl.for_each_line_piece(2, [&](const char*, int, uint32_t color) { red = color; });
    EXPECT_NE(red, 0xa0a0a0u) << c.before;
  }
  // Client text keeps its colours and shows UTF-8 as ASCII; the escapes show nothing.
  d.write_client_text("\x1b[1m\x1b[33mcaf\xc3\xa9\x1b[0m ok\x1b[");
  EXPECT_EQ(pieces(0), "cafe@ffff55  ok@a0a0a0 ");
}

// A new stream (the next connection) starts in plain text, whatever sequence the last one
// left half-sent.
TEST_F(ansi_test, a_reset_stream_drops_a_cut_sequence) {
  for (const std::string cut : {"\x1b", "\x1b[", "\x1b[1", "\x1b[31"}) {
    vesk_ansi_display_model m;
    m.textctrl.set_size(1000, 50);
    const std::string old_stream = "bye\n" + cut;
    m.display_socket_data(old_stream.data(), (int)old_stream.size());
    m.reset_stream();
    m.display_socket_data("Welcome\n", 8);
    EXPECT_EQ(m.textctrl.line_text(1), "Welcome") << cut.substr(1);
  }
}

TEST_F(ansi_test, runs_split_on_style_and_survive_past_the_cap) {
  feed("\x1b[31mred\x1b[31m more\x1b[1mbold\n");
  EXPECT_EQ(text_log(), "red morebold\n");  // closes the run being collected
  std::vector<std::string> runs;
  d.runs().for_each([&](const vesk_run_store::run& r) {
    runs.push_back(std::string(r.text, r.length) + "/" + std::to_string(r.code) + "/" +
                   std::to_string(r.attribute));
  });
  std::vector<std::string> want = {"red more/49/0", "bold\n/49/4"};
  EXPECT_EQ(runs, want);

  d.clear();
  std::string big(20000, 'k');
  d.write_text(big.c_str());
  EXPECT_EQ(text_log(), big);
  EXPECT_EQ(d.runs().count(), 4u);
}

TEST_F(ansi_test, raw_text_packed_colours_and_recorded_styles) {
  d.write_raw_text("raw ");  // shown, but no run and no log
  d.write_raw_text(nullptr);
  d.apply_packed_color(0x123456, 0);
  d.write_text("p");
  feed("\x1b[37mw");  // the same code as before the packed colour: applied again
  d.record_style(ansi_attribute_bold, 0x32);
  d.write_text("q");  // still in the colour last applied
  d.force_color();
  d.write_text("r");
  d.force_color();  // unchanged style, applied all the same
  EXPECT_EQ(d.textctrl.get_foreground(), 0x55ff55u);
  EXPECT_EQ(pieces(0), "raw @a0a0a0 p@123456 wq@a0a0a0 r@55ff55 ");
  EXPECT_EQ(text_log(), "pwqr");
  std::vector<std::string> runs;
  d.runs().for_each([&](const vesk_run_store::run& r) {
    runs.push_back(std::string(r.text, r.length) + "/" + std::to_string(r.code));
  });
  EXPECT_EQ(runs, (std::vector<std::string>{"p/0", "wq/55", "r/50"}));
}

TEST_F(ansi_test, html_log_of_an_empty_display) {
  time_t when = 0;  // the title carries the local time as ctime writes it
  char expected_time[64];
  struct tm local;
  localtime_r(&when, &local);
  asctime_r(&local, expected_time);
  std::string want =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
      "<html>\n<head>\n<title>Quendris Logfile - " + std::string(expected_time) + "</title>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" >\n"
      "<style type=\"text/css\">\n"
      "body     {background-color:#000000}\n"
      ".dwhite  {color:606060}\n"
      ".white   {color:a0a0a0}\n"
      ".bwhite  {color:ffffff}\n"
      ".dred    {color:550000}\n"
      ".red     {color:aa0000}\n"
      ".bred    {color:ff5555}\n"
      ".dyellow {color:774000}\n"
      ".yellow  {color:aa8800}\n"
      ".byellow {color:ffff55}\n"
      ".dgreen  {color:005500}\n"
      ".green   {color:00aa00}\n"
      ".bgreen  {color:55ff55}\n"
      ".dcyan   {color:008060}\n"
      ".cyan    {color:0080aa}\n"
      ".bcyan   {color:40ffff}\n"
      ".dblue   {color:000088}\n"
      ".blue    {color:0000cc}\n"
      ".bblue   {color:5050ff}\n"
      ".dpurple {color:550088}\n"
      ".purple  {color:aa00cc}\n"
      ".bpurple {color:ff40ff}\n"
      "</style>\n"
      "</head>\n"
      "<body><pre><tt>\n"
      "\n</tt></pre></body>\n</html>\n";
  EXPECT_EQ(html(when), want);
}

TEST_F(ansi_test, html_log_escapes_and_classes_whatever_the_table) {
  feed("\x1b[1m\x1b[31m<b>\x1b[0m & \x1b[2m\x1b[36mdim\x1b[0m\n");
  d.write_text("client\x1b[2J\n");
  std::string body_want =
      "<body><pre><tt>\n"
      "<span class=\"bred\">&lt;b&gt;</span>"
      "<span class=\"white\"> &amp; </span>"
      "<span class=\"dcyan\">dim</span>"
      "<span class=\"white\">\nclient.[2J\n</span>"
      "\n</tt></pre></body>\n</html>\n";
  std::string first = html();
  ASSERT_NE(first.find("<body>"), std::string::npos);
  EXPECT_EQ(first.substr(first.find("<body>")), body_want);
  EXPECT_EQ(text_log(), "<b> & dim\nclient.[2J\n");

  vesk_select_ansi_color_table(ansi_table_gmud);
  vesk_ansi_display_model other;
  other.display_socket_data("\x1b[1m\x1b[31m<b>\x1b[0m & \x1b[2m\x1b[36mdim\x1b[0m\n", 37);
  other.write_text("client\x1b[2J\n");
  test_support::temp_dir dir;
  FILE* f = fopen(dir.file("g.html").c_str(), "w");
  ASSERT_TRUE(other.write_html_log(f, 0));
  fclose(f);
  EXPECT_EQ(test_support::read_file(dir.file("g.html")), first);
}

class line_recorder : public vesk_line_hook {
public:
  std::vector<std::string> lines;
  vesk_ansi_display_model* echo_into = nullptr;
  void process_line(const char* line, int length) override {
    lines.emplace_back(line, length);
    if (echo_into) echo_into->write_text("hook wrote this\n");
  }
};

TEST_F(ansi_test, per_line_hook) {
  line_recorder hook;
  hook.echo_into = &d;  // text the hook writes does not reach it again
  d.set_line_hook(&hook);
  feed("one\ntw");
  feed("o\nthr");
  EXPECT_TRUE(d.has_partial_line());
  d.flush_partial_line();
  EXPECT_FALSE(d.has_partial_line());
  std::vector<std::string> want = {"one", "two", "thr"};
  EXPECT_EQ(hook.lines, want);
  feed(std::string(7000, 'L') + "\n");
  ASSERT_EQ(hook.lines.size(), 4u);
  EXPECT_EQ(hook.lines[3].size(), 5999u);
}

TEST_F(ansi_test, freeze_and_follow_with_frame_colours) {
  d.textctrl.set_size(1000, 100);  // 10 rows: the wheel moves three lines
  for (int i = 0; i < 30; ++i) feed("line\n");
  uint32_t inner, outer;
  d.mousewheel(1);  // up three lines
  EXPECT_EQ(d.following, 0);
  EXPECT_EQ(d.view_line, 30 - 3);
  EXPECT_EQ(d.textctrl.get_scroll_position(), 27);
  vesk_ansi_display_frame_colors(d.following, false, 0, &inner, &outer);
  EXPECT_EQ(inner, 0xc00000u);
  EXPECT_EQ(outer, 0xff0000u);
  feed("more\n");  // a frozen view does not move
  EXPECT_EQ(d.textctrl.get_scroll_position(), 27);
  d.scroll_down(3);
  d.scroll_down(3);
  EXPECT_EQ(d.following, 1);
  EXPECT_EQ(d.textctrl.get_scroll_position(), 31);
  vesk_ansi_display_frame_colors(d.following, false, 0, &inner, &outer);
  EXPECT_EQ(inner, 0x808080u);
  EXPECT_EQ(outer, 0xffffffu);

  d.never_freeze = 1;
  d.mousewheel(1);
  EXPECT_EQ(d.following, 1);
  EXPECT_EQ(d.textctrl.get_scroll_position(), 28);
}

TEST_F(ansi_test, scrollbar_moves) {
  for (int i = 0; i < 30; ++i) feed("line\n");
  d.scrollbar_moved(10);
  EXPECT_EQ(d.following, 0);
  EXPECT_EQ(d.view_line, 15);
  d.scrollbar_moved(25);
  EXPECT_EQ(d.following, 1);
  EXPECT_EQ(d.textctrl.get_scroll_position(), 30);
  d.freeze_output();
  d.size_changed();
  EXPECT_EQ(d.following, 1);
}

TEST_F(ansi_test, suspended_output_is_rebuilt_on_resume) {
  feed("\x1b[32mbefore\n");
  d.suspend_updates();
  feed("\x1b[33mwhile away\n");
  EXPECT_EQ(d.textctrl.get_last_line(), 1);
  d.resume_updates();
  EXPECT_EQ(d.textctrl.line_text(1), "while away");
  EXPECT_EQ(pieces(0), "before@00aa00 ");
  // Text after the rebuild takes the style in force, not the last run's.
  feed("\x1b[31mred");
  EXPECT_EQ(pieces(2), "red@aa0000 ");
}

TEST_F(ansi_test, layout_of_children) {
  auto l = vesk_ansi_display_compute_layout(500, 300, 15, 46, true, true);
  EXPECT_EQ(l.scrollbar_x, 485);
  EXPECT_EQ(l.scrollbar_height, 300);
  EXPECT_EQ(l.text_x, 2);
  EXPECT_EQ(l.text_width, 500 - 4 - 15);
  EXPECT_EQ(l.text_height, 296);
  l = vesk_ansi_display_compute_layout(500, 300, 15, 46, false, false);
  EXPECT_EQ(l.text_x, 0);
  EXPECT_EQ(l.text_width, 500);
  EXPECT_EQ(l.text_height, 300);
}

// A pane squeezed lower than the toolkit lets a scrollbar be (the main window's client
// area is a line high for a moment while the window manager maps it) keeps its bar at the
// least height and lets the pane cut it off; the text goes on following the pane.
TEST_F(ansi_test, scrollbar_never_lower_than_the_toolkit_allows) {
  for (int height : {1, 20, 45}) {
    const auto l = vesk_ansi_display_compute_layout(175, height, 14, 46, true, true);
    EXPECT_EQ(l.scrollbar_height, 46) << height;
    EXPECT_EQ(l.scrollbar_width, 14) << height;
    EXPECT_EQ(l.text_height, std::max(1, height - 4)) << height;
  }
}

}  // namespace
