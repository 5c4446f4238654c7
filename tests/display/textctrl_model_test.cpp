// The scrollback model: storage, tab expansion, word wrap, scrolling and hit testing,
// with every printable character 10 pixels wide and rows 10 pixels high.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "display/textctrl_model.h"

namespace {

class textctrl_test : public ::testing::Test {
protected:
  void SetUp() override { setup(100, 50); }
  void setup(int width, int height) {
    int widths[256] = {};
    for (int c = 32; c <= 126; ++c) widths[c] = 10;
    t.set_char_widths(widths, 10);
    t.set_size(width, height);
  }
  std::string all_lines() {
    std::string out;
    for (int i = 0; i <= t.get_last_line(); ++i)
      out += t.line_text(i) + (t.line_hard_newline(i) ? "|\n" : "\n");
    return out;
  }
  vesk_textctrl_model t;
};

TEST_F(textctrl_test, leading_newlines_dropped_only_on_first_append) {
  t.append("\n\nword");
  EXPECT_EQ(t.get_last_line(), 0);
  EXPECT_EQ(t.line_text(0), "word");
  t.append("\n\n");
  EXPECT_EQ(t.get_last_line(), 2);
  EXPECT_TRUE(t.line_hard_newline(0));
  EXPECT_TRUE(t.line_hard_newline(1));
  EXPECT_FALSE(t.line_hard_newline(2));
}

TEST_F(textctrl_test, tab_expansion) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\tb", "a       b"},
      {"12345678\tx", "12345678        x"},
      {"ab\rc\td", "ab\rc       d"},
  };
  t.set_wrap(false);
  for (auto& c : cases) {
    t.clear();
    t.append(c.in);
    EXPECT_EQ(t.line_text(0), c.out) << c.in;
  }
  // The column carries over between appends.
  t.clear();
  t.append("abc");
  t.append("\tx");
  EXPECT_EQ(t.line_text(0), "abc     x");
  // Text without tabs moves the column past its last newline or carriage return.
  t.clear();
  t.append("x\nab");
  t.append("cd\rxy");
  t.append("z");
  t.append("\tq");
  EXPECT_EQ(t.line_text(1), "abcd\rxyz     q");
}

TEST_F(textctrl_test, long_append_keeps_5999_characters) {
  t.set_wrap(false);
  t.append(std::string(7000, 'q').c_str());
  EXPECT_EQ(t.line_length(0), 5999);
  // The column still counted the dropped characters: 7000 is a multiple of 8.
  t.append("\tz");
  EXPECT_EQ(t.line_text(1).size(), 0u);
  EXPECT_EQ(t.line_length(0), 5999 + 8 + 1);
}

TEST_F(textctrl_test, wrap_rules) {
  struct {
    const char* in;
    const char* lines;
  } cases[] = {
      // Exactly as wide as the pane: broken before the last character.
      {"abcdefghij", "abcdefghi\nj\n"},
      // A word longer than the pane breaks before the overflowing character.
      {"abcdefghijklmnopqrstu", "abcdefghi\njklmnopqr\nstu\n"},
      // With a blank on the line the break comes after the last blank.
      {"aaa bbbbbbbbb", "aaa \nbbbbbbbbb\n"},
      {"a b c d e f", "a b c d \ne f\n"},
      {"short\nnext line is long", "short|\nnext \nline is \nlong\n"},
  };
  for (auto& c : cases) {
    t.clear();
    t.append(c.in);
    EXPECT_EQ(all_lines(), c.lines) << c.in;
    // Character by character gives the same layout.
    t.clear();
    for (const char* p = c.in; *p; ++p) t.append(std::string(1, *p).c_str());
    EXPECT_EQ(all_lines(), c.lines) << c.in << " (one character per append)";
  }
}

// The break rule read character by character over the whole text, as the lines must come
// out whatever the appends and however the model skips ahead over stretches that cannot
// reach the edge: "|" ends a line with a newline.
std::string reference_layout(const std::string& text, const int widths[256], int pane) {
  std::string out, line;
  long long width = 0;
  int blank = -1;  // index in line after the last blank
  bool unbreakable = false;
  for (char c : text) {
    if (c == '\n') {
      out += line + "|\n";
      line.clear();
      width = 0;
      blank = -1;
      unbreakable = false;
      continue;
    }
    int w = widths[(unsigned char)c];
    while (!unbreakable && width + w >= pane) {
      int cut = blank >= 0 ? blank : (int)line.size();
      if (cut == 0) {
        unbreakable = true;
        break;
      }
      out += line.substr(0, cut) + "\n";
      line.erase(0, cut);
      width = 0;
      blank = -1;
      for (size_t i = 0; i < line.size(); ++i) {
        width += widths[(unsigned char)line[i]];
        if (line[i] == ' ' || line[i] == '\t') blank = (int)i + 1;
      }
    }
    line += c;
    width += w;
    if (c == ' ' || c == '\t') blank = (int)line.size();
  }
  return out + line + "\n";
}

TEST_F(textctrl_test, layout_matches_the_rule_for_any_widths_and_appends) {
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    int widths[256] = {};
    for (int c = 32; c <= 126; ++c) widths[c] = 1 + (int)(random() % 12);
    if (round % 2) widths['W'] = 40 + (int)(random() % 80);  // now and then wider than the pane
    int pane = 30 + (int)(random() % 150);
    std::string text = "a";  // no leading newline: the first append drops those
    const char alphabet[] = "abcdefg hij  klmW\n";
    for (int i = 0; i < 600; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
    t.set_char_widths(widths, 10);
    t.set_size(pane, 50);
    t.clear();
    for (size_t at = 0; at < text.size();) {
      size_t n = 1 + random() % 40;
      t.append(text.substr(at, n).c_str());
      at += n;
    }
    std::string expected = reference_layout(text, widths, pane);
    ASSERT_EQ(all_lines(), expected) << "round " << round;
    t.rewrap();
    ASSERT_EQ(all_lines(), expected) << "round " << round << " after re-layout";
  }
}

TEST_F(textctrl_test, first_character_wider_than_pane_never_breaks) {
  setup(5, 50);
  t.append("abc");
  EXPECT_EQ(t.get_last_line(), 0);
  EXPECT_EQ(t.line_text(0), "abc");
}

TEST_F(textctrl_test, rewrap_after_resize_matches_fresh_layout) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "word" + std::to_string(i) + (i % 17 ? " " : "\n");
  t.append(text.c_str());
  setup(230, 50);
  std::string relaid = all_lines();
  vesk_textctrl_model fresh;
  int widths[256] = {};
  for (int c = 32; c <= 126; ++c) widths[c] = 10;
  fresh.set_char_widths(widths, 10);
  fresh.set_size(230, 50);
  fresh.append(text.c_str());
  std::string expected;
  for (int i = 0; i <= fresh.get_last_line(); ++i)
    expected += fresh.line_text(i) + (fresh.line_hard_newline(i) ? "|\n" : "\n");
  EXPECT_EQ(relaid, expected);
  EXPECT_EQ(t.get_scroll_position(), t.get_last_line());
}

TEST_F(textctrl_test, frozen_and_top_anchored_keep_the_view) {
  t.append("one\ntwo\n");
  EXPECT_EQ(t.get_scroll_position(), 2);
  t.set_frozen(true);
  t.append("three\nfour\n");
  EXPECT_EQ(t.get_scroll_position(), 2);
  t.rewrap();
  EXPECT_EQ(t.get_scroll_position(), 0);

  vesk_textctrl_model popup;
  popup.set_top_anchored(true);
  popup.append("1\n2\n3\n4\n5\n6\n7\n");
  EXPECT_EQ(popup.get_scroll_position(), 0);
  EXPECT_EQ(popup.get_last_line(), 7);
}

TEST_F(textctrl_test, colours_follow_the_foreground_at_append_time) {
  t.set_colors(0xff0000, 0);
  t.append("red ");
  t.set_colors(0x00ff00, 0);
  t.append("green words");
  t.set_colors(0x00ff00, 0x404040);
  t.append("!");
  std::string seen;
  for (int line = 0; line <= t.get_last_line(); ++line) {
    t.for_each_line_piece(line, [&](const char* p, int n, uint32_t color) {
      seen += std::string(p, n) + "=" + std::to_string(color) + ";";
    });
    seen += "/";
  }
  EXPECT_EQ(seen, "red =16711680;/green =65280;/words!=65280;/");
  EXPECT_EQ(t.get_background(), 0x404040u);
}

TEST_F(textctrl_test, scroll_position_clamps) {
  for (int i = 0; i < 20; ++i) t.append("line\n");
  t.set_scroll_position(-4);
  EXPECT_EQ(t.get_scroll_position(), 0);
  t.set_scroll_position(1000);
  EXPECT_EQ(t.get_scroll_position(), 20 + 5);
  EXPECT_EQ(t.clamp_scroll_position(3), 8);
  int top, count, visible;
  t.get_scroll_info(&top, &count, &visible);
  EXPECT_EQ(top, 3);
  EXPECT_EQ(count, 20);
  EXPECT_EQ(visible, 5);
}

TEST_F(textctrl_test, many_lines_and_bottom_row_hit_test) {
  for (int i = 0; i < 70000; ++i) t.append("hit me\n");
  t.append("last");
  EXPECT_EQ(t.get_last_line(), 70000);
  int line = -1, offset = -1;
  t.translate_xy_to_line_and_offset(25, 45, &line, &offset);
  EXPECT_EQ(line, 70000);
  EXPECT_EQ(offset, 2);
  t.translate_xy_to_line_and_offset(-7, 35, &line, &offset);
  EXPECT_EQ(line, 69999);
  EXPECT_EQ(offset, 0);
  t.translate_xy_to_line_and_offset(500, 35, &line, &offset);
  EXPECT_EQ(offset, 6);  // past the end: the number of characters
  t.translate_xy_to_line_and_offset(0, -100000, &line, &offset);
  EXPECT_EQ(line, 70000 - 10004);
}

TEST_F(textctrl_test, lines_across_storage_blocks_read_back_whole) {
  t.set_wrap(false);
  std::string piece(5000, 'x');
  for (int i = 0; i < 210; ++i) t.append(piece.c_str());  // past one 1 MiB block
  t.append("\nend");
  EXPECT_EQ(t.line_length(0), 5000 * 210);
  EXPECT_EQ(t.line_text(0), std::string(5000 * 210, 'x'));
  EXPECT_EQ(t.line_text(1), "end");
}

// The scrollback keeps the newest lines within its bound, whatever comes: many short
// lines, long lines that wrap, a colour change at every character, one endless line. What
// is kept is the newest text without a gap, and it starts at the start of a line of the
// text where one lies near.
TEST_F(textctrl_test, the_oldest_lines_drop_in_batches_within_the_bound) {
  struct {
    const char* what;
    int max_lines;
    uint64_t max_bytes;
    std::string (*line)(int);
    bool colour_per_character;
  } cases[] = {
      {"short lines", 200, 1 << 20, [](int i) { return "line " + std::to_string(i) + "\n"; },
       false},
      {"wrapped lines", 200, 1 << 20,
       [](int i) { return "line " + std::to_string(i) + " " + std::string(40, 'w') + "\n"; },
       false},
      {"bytes", 100000, 3000,
       [](int i) { return "line " + std::to_string(i) + " " + std::string(90, 'b') + "\n"; },
       false},
      {"colour changes", 100000, 3000, [](int i) { return "line " + std::to_string(i) + "\n"; },
       true},
      {"one endless line", 200, 1 << 20, [](int i) { return "word" + std::to_string(i) + " "; },
       false},
  };
  for (const auto& c : cases) {
    vesk_textctrl_model m;
    int widths[256] = {};
    for (int ch = 32; ch <= 126; ++ch) widths[ch] = 10;
    m.set_char_widths(widths, 10);
    m.set_size(100, 50);
    m.set_limits(c.max_lines, c.max_bytes);
    std::string sent;
    for (int i = 0; i < 3000; ++i) {
      const std::string text = c.line(i);
      if (c.colour_per_character) {
        for (char ch : text) {
          m.set_colors(ch % 2 ? 0xff0000 : 0x00ff00, 0);
          m.append(std::string(1, ch).c_str());
        }
      } else {
        m.append(text.c_str());
      }
      sent += text;
      ASSERT_LE(m.get_last_line() + 1, c.max_lines) << c.what << " " << i;
      ASSERT_LE(m.kept_bytes(), c.max_bytes) << c.what << " " << i;
    }
    EXPECT_GT(m.get_dropped_lines(), 0u) << c.what;
    // Kept: the end of what was sent, the lines joined where they were wrapped.
    std::string kept;
    for (int line = 0; line <= m.get_last_line(); ++line)
      kept += m.line_text(line) + (m.line_hard_newline(line) ? "\n" : "");
    ASSERT_GE(sent.size(), kept.size()) << c.what;
    EXPECT_EQ(sent.substr(sent.size() - kept.size()), kept) << c.what;
    if (std::string(c.what) != "one endless line") {
      EXPECT_EQ(kept.rfind("line ", 0), 0u) << c.what;
    }
    // A batch at a time: at least a tenth of the bound stays free after each drop.
    EXPECT_LT(m.get_last_line() + 1, c.max_lines) << c.what;
    EXPECT_EQ(m.get_scroll_position(), m.get_last_line()) << c.what;
    if (c.colour_per_character) {
      std::string colours;
      m.for_each_line_piece(m.get_last_line() - 1, [&](const char* p, int n, uint32_t colour) {
        for (int k = 0; k < n; ++k)
          EXPECT_EQ(colour, p[k] % 2 ? 0xff0000u : 0x00ff00u) << c.what << " " << p[k];
      });
    }
  }
}

// A line that alone passes the bound keeps its newest part: bytes without width, text in
// a pane that does not wrap, a pane narrower than a character, a bound over several
// storage blocks, a line in one piece or in many. It stays within the bound, open (no
// newline of its own), laid out as a fresh layout of the kept text would be, in its
// colours; a selection on it moves with its text; the next newline ends it as ever.
TEST_F(textctrl_test, a_last_line_longer_than_the_bound_keeps_its_newest_part) {
  struct {
    const char* what;
    uint64_t max_bytes;
    int pane_width;
    bool wrap;
    int piece;          // bytes per append
    size_t total;       // bytes of the line
    std::string (*stretch)(size_t at);  // the text from offset at on (a few bytes)
  } cases[] = {
      {"zero-width bytes", 64 << 10, 100, true, 5999, 300 << 10,
       [](size_t) { return std::string(64, '\x1c'); }},
      {"zero-width bytes over storage blocks", 3 << 20, 100, true, 5999, 9 << 20,
       [](size_t) { return std::string(512, '\x1f'); }},
      {"zero-width bytes a byte at a time", 4 << 10, 100, true, 1, 20 << 10,
       [](size_t) { return std::string(1, '\x1c'); }},
      {"text without wrapping", 64 << 10, 100, false, 333, 300 << 10,
       [](size_t at) { return "w" + std::to_string(at) + " "; }},
      {"a pane narrower than a character", 64 << 10, 5, true, 1000, 300 << 10,
       [](size_t at) { return std::string(at % 7 == 0 ? "ab c" : "\x1c\x1c"); }},
      {"blanks and zero-width bytes", 64 << 10, 100, true, 77, 300 << 10,
       [](size_t at) { return std::string(at % 3 == 0 ? " " : "\x1c"); }},
  };
  for (const auto& c : cases) {
    vesk_textctrl_model m;
    int widths[256] = {};
    for (int ch = 32; ch <= 126; ++ch) widths[ch] = 10;
    m.set_char_widths(widths, 10);
    m.set_size(c.pane_width, 50);
    m.set_wrap(c.wrap);
    m.set_limits(1000000, c.max_bytes);
    m.append("the line before\n");
    std::string sent;
    while (sent.size() < c.total) sent += c.stretch(sent.size());
    bool selected = false;
    for (size_t at = 0; at < sent.size(); at += (size_t)c.piece) {
      m.set_colors(at / (size_t)c.piece % 2 ? 0xff0000 : 0x00ff00, 0);
      const size_t n = std::min(sent.size() - at, (size_t)c.piece);
      m.append(sent.data() + at, (int)n);
      ASSERT_LE(m.kept_bytes(), c.max_bytes) << c.what << " at " << at;
      if (!selected && at > c.max_bytes / 2) {
        // Ten characters near the end of the line as it is now.
        const int last = m.get_last_line();
        m.set_selection(last, std::max(0, m.line_length(last) - 10), last, m.line_length(last) - 1);
        selected = true;
      }
    }
    EXPECT_GT(m.get_dropped_lines(), 0u) << c.what;
    std::string kept;
    for (int line = 0; line <= m.get_last_line(); ++line) {
      kept += m.line_text(line);
      EXPECT_FALSE(m.line_hard_newline(line)) << c.what << " line " << line;
    }
    EXPECT_GT(m.kept_bytes(), c.max_bytes / 2) << c.what;
    ASSERT_LE(kept.size(), sent.size()) << c.what;
    EXPECT_TRUE(sent.compare(sent.size() - kept.size(), kept.size(), kept) == 0) << c.what;
    // Colours: each piece of the line in the colour it was appended in.
    const size_t kept_from = sent.size() - kept.size();
    size_t offset = kept_from;
    for (int line = 0; line <= m.get_last_line(); ++line)
      m.for_each_line_piece(line, [&](const char*, int n, uint32_t colour) {
        for (int k = 0; k < n; ++k, ++offset)
          ASSERT_EQ(colour, offset / (size_t)c.piece % 2 ? 0xff0000u : 0x00ff00u)
              << c.what << " at " << offset;
      });
    // The selection moved with its text, or went with the part that was cut.
    if (m.has_selection()) {
      const std::string in_line = m.line_text(m.sel_start_line);
      ASSERT_LE(m.sel_end_offset, (int)in_line.size()) << c.what;
    }
    // The same lines as a fresh layout of what is kept.
    const std::string incremental = [&] {
      std::string out;
      for (int line = 0; line <= m.get_last_line(); ++line)
        out += std::to_string(m.line_length(line)) + (m.line_hard_newline(line) ? "|" : ",");
      return out;
    }();
    m.rewrap();
    std::string fresh;
    for (int line = 0; line <= m.get_last_line(); ++line)
      fresh += std::to_string(m.line_length(line)) + (m.line_hard_newline(line) ? "|" : ",");
    EXPECT_EQ(incremental, fresh) << c.what;
    // A newline ends it; what follows is a line as ever.
    m.append("\nafter\n");
    EXPECT_EQ(m.line_text(m.get_last_line() - 1), "after") << c.what;
    EXPECT_TRUE(m.line_hard_newline(m.get_last_line() - 2)) << c.what;
  }
}

// A selection on the part of a long line that goes is dropped; one on the part that
// stays keeps its characters.
TEST_F(textctrl_test, a_selection_on_a_cut_line_keeps_its_characters) {
  t.set_wrap(false);
  t.set_limits(1000, 10000);
  auto append_line = [&](size_t length) {
    for (size_t at = 0; at < length; at += 1000) {
      std::string piece;
      for (size_t i = at; i < at + 1000 && i < length; ++i) piece += (char)('a' + i * 7 % 26);
      t.append(piece.c_str());
    }
  };
  t.append("\x1c\x1c");
  t.set_selection(0, 0, 0, 1);
  append_line(8000);  // within the bound: nothing goes
  EXPECT_TRUE(t.has_selection());
  EXPECT_EQ(t.line_length(0), 8002);
  t.set_selection(0, 7000, 0, 7005);
  const std::string selected = t.line_text(0).substr(7000, 6);
  append_line(4000);
  ASSERT_LT(t.line_length(0), 9000);
  ASSERT_TRUE(t.has_selection());
  EXPECT_EQ(t.sel_start_line, 0);
  EXPECT_EQ(t.line_text(0).substr((size_t)t.sel_start_offset, 6), selected);
  EXPECT_EQ(t.sel_end_offset - t.sel_start_offset, 5);
  t.set_selection(0, 0, 0, 3);
  append_line(3000);
  EXPECT_FALSE(t.has_selection());
}

// A frozen view and a selection stay on their text while the oldest lines drop; a
// selection on dropped lines goes, and a frozen view on them moves to the oldest kept.
TEST_F(textctrl_test, the_view_and_the_selection_keep_their_lines_when_old_lines_drop) {
  t.set_limits(100, 1 << 20);
  for (int i = 0; i < 95; ++i) t.append(("line " + std::to_string(i) + "\n").c_str());
  t.set_frozen(true);
  t.set_scroll_position(70);
  t.set_selection(60, 2, 61, 3);
  for (int i = 95; i < 140; ++i) t.append(("line " + std::to_string(i) + "\n").c_str());
  ASSERT_GT(t.get_dropped_lines(), 0u);
  EXPECT_EQ(t.line_text(t.get_scroll_position()), "line 70");
  ASSERT_TRUE(t.has_selection());
  EXPECT_EQ(t.line_text(t.sel_start_line), "line 60");
  EXPECT_EQ(t.line_text(t.sel_end_line), "line 61");
  EXPECT_EQ(t.sel_start_offset, 2);
  EXPECT_EQ(t.sel_end_offset, 3);
  for (int i = 140; i < 400; ++i) t.append(("line " + std::to_string(i) + "\n").c_str());
  EXPECT_FALSE(t.has_selection());
  EXPECT_EQ(t.get_scroll_position(), t.get_visible_line_count() - 1);
  EXPECT_LE(t.get_last_line() + 1, 100);
}

TEST_F(textctrl_test, clear_starts_over) {
  t.set_selection(0, 0, 0, 1);
  t.append("abc\ndef");
  t.clear();
  EXPECT_FALSE(t.has_selection());
  EXPECT_EQ(t.get_last_line(), 0);
  EXPECT_EQ(t.line_length(0), 0);
  t.append("\nx");
  EXPECT_EQ(t.line_text(0), "x");
}

}  // namespace
