#include "display/button_bars_model.h"

#include <cstring>

#include "display/color.h"
#include "display/glyph_set.h"
#include "foundation/text.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The decimal digits at the start of the text, as a number (0 without any); a run of
// digits too long for an int stays at a large bogus value. The end of the digits goes to
// end.
int leading_number(const char* text, const char** end) {
  int number = 0;
  while (*text >= '0' && *text <= '9') {
    if (number < 100000000) number = number * 10 + (*text - '0');
    ++text;
  }
  *end = text;
  return number;
}

// The text up to the first line feed or its end.
std::string first_line(const char* text) { return std::string(text, strcspn(text, "\n")); }

// At most limit characters, tabs and line feeds shown as spaces.
std::string as_line(const char* text, size_t limit) {
  std::string line(text, strnlen(text, limit));
  for (char& c : line)
    if (c == '\t' || c == '\n') c = ' ';
  return line;
}

}  // namespace

// ---- the function-key bar -------------------------------------------------------------

fkey_tag parse_fkey_tag(const char* tag, const char* data) {
  fkey_tag result;
  const char* end = nullptr;
  result.number = tag && strncmp(tag, "bf", 2) == 0 ? leading_number(tag + 2, &end) : 0;
  if (result.number >= 9 && result.number <= 12) return result;
  if (result.number < 1 || result.number > fkey_button_count) {
    result.kind = fkey_tag::bogus;
    return result;
  }
  const char* text = data ? data : "";
  while (*text == '\n') ++text;
  if (!*text) {
    result.kind = fkey_tag::clear;
    return result;
  }
  result.kind = fkey_tag::set;
  result.label = first_line(text);
  return result;
}

int fkey_bar_width(int height) { return 8 * height - 10; }

vesk_button_place fkey_button_place(int index, int x, int y, int height) {
  const int side = height < 6 ? 1 : height - 5;
  return {x + 3 + index * (side + 3), y + 3, side, side};
}

fkey_label_lines wrap_fkey_label(const vesk_glyph_set& font, const std::string& label,
                                 int width) {
  fkey_label_lines lines;
  if (label.empty()) return lines;
  const char* text = label.c_str();
  const int length = int(label.size());
  const int fits = fit_text_length(font, text, width);
  int first_word = 0;
  while (first_word < length && !blank(text[first_word])) ++first_word;

  const char* rest = nullptr;
  int line1_length = length;
  if (first_word > fits) {
    // The first word does not fit: it is cut, and line 2 starts at the second word.
    line1_length = fits;
    rest = next_arg(text);
  } else if (fits < length) {
    // Break before the blanks ahead of the first word that does not fit.
    int end = fits;
    while (end > 0 && !blank(text[end])) --end;
    while (end > 0 && blank(text[end - 1])) --end;
    line1_length = end;
    rest = text + end;
  }
  lines.line1 = as_line(text, size_t(line1_length));
  if (!rest) return lines;

  while (blank(*rest)) ++rest;
  const int rest_fits = fit_text_length(font, rest, width);
  lines.line2 = as_line(rest, size_t(rest_fits < 98 ? rest_fits : 98));
  if (rest_fits != 1) {
    // A space among the last three characters (never the first) ends the line there.
    const int last = int(lines.line2.size()) - 1;
    int cut = -1;
    for (int at = last; at > last - 3 && at > 0; --at)
      if (lines.line2[size_t(at)] == ' ') cut = at;
    if (cut > 0) lines.line2.resize(size_t(cut));
  }
  return lines;
}

vesk_text_button_look fkey_button_look(vesk_button_picture picture, bool active) {
  switch (picture) {
    case vesk_button_picture::pressed:
    case vesk_button_picture::pressed_hover:
      return {15, vesk_bevel_sunken, 14, 16};
    case vesk_button_picture::normal:
      return {active ? 3 : 24, vesk_bevel_raised, -1, 4};
    case vesk_button_picture::normal_hover:
      return {active ? 6 : 9, vesk_bevel_raised, active ? 5 : 11, 7};
    case vesk_button_picture::disabled:
    default:
      return {24, vesk_bevel_raised, -1, 25};
  }
}

void render_fkey_picture(vesk_bitmap& target, const vesk_text_button_look& look,
                         const vesk_button_theme& theme, const vesk_glyph_set& caption_font,
                         const vesk_glyph_set& label_font, const char* caption,
                         const fkey_label_lines* lines) {
  fill_state_bitmap(target, theme.colors[look.fill], look.bevel);
  if (look.frame >= 0)
    draw_frame_lines(target, theme.colors[look.frame], target.GetWidth(), target.GetHeight());
  target.DrawTextTransparent(caption_font, caption, 2, 2, vesk_color_white);
  if (!lines) return;
  int width = 0, caption_height = 0, line1_height = 0;
  caption_font.get_text_extent(caption, &width, &caption_height);
  label_font.get_text_extent(lines->line1.c_str(), &width, &line1_height);
  const vesk_color& color = theme.colors[look.label];
  const int line1_y = caption_height + 1;
  target.DrawTextTransparent(label_font, lines->line1.c_str(), 2, line1_y, color);
  target.DrawTextTransparent(label_font, lines->line2.c_str(), 2, line1_y + line1_height - 1,
                             color);
}

// ---- the hint buttons -----------------------------------------------------------------

hint_tag parse_hint_tag(const char* tag, const char* data) {
  hint_tag result;
  const char* end = "";
  result.number = tag && tag[0] == 'b' ? leading_number(tag + 1, &end) : 0;
  if (result.number < 1 || result.number > hint_button_count) {
    result.kind = hint_tag::bogus;
    return result;
  }
  if (*end == 't') return result;
  result.kind = hint_tag::set;
  const char* text = data ? data : "";
  result.label = first_line(text);
  if (text[result.label.size()] == '\n') result.command = text + result.label.size() + 1;
  return result;
}

void place_hint_buttons(const bool in_use[hint_button_count], int x, int y,
                        vesk_button_place places[hint_button_count]) {
  bool previous_in_use = false;
  for (int i = 0; i < hint_button_count; ++i) {
    places[i] = vesk_button_place{};
    if (!in_use[i]) {
      previous_in_use = false;
      continue;
    }
    // Each run of buttons starts a little further down, so the server's groups show.
    if (!previous_in_use) y += 16;
    places[i] = {x, y, hint_column_width, hint_button_height};
    y += 33;
    previous_in_use = true;
  }
}
