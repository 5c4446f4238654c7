/*
 * Turns pointer events into button state, chooses which of five pictures shows, and draws
 * text-button pictures from theme colour indexes. button_mouse_event updates a vesk_button_state
 * and reports a change or click. shown_button_picture then maps state and hover to a picture,
 * falling back to the plain one without a hover picture. text_button_look gives its colours, and
 * render_text_button_picture fills, bevels, frames and centres the label, cut to what fits.
 */
#include "display/button_model.h"

#include <cstring>
#include <string>

#include "display/glyph_set.h"

vesk_button_reaction button_mouse_event(vesk_button_state& button, vesk_button_mouse event) {
  vesk_button_reaction reaction;
  // A disabled button ignores every event and returns the reaction as constructed.
  if (button.state == vesk_button_disabled) return reaction;
  const vesk_button_state before = button;
  switch (event) {
    case vesk_button_mouse::enter:
      button.hover = 1;
      break;
    case vesk_button_mouse::leave:
      button.hover = 0;
      // A press ends when the pointer leaves; a toggle keeps its state.
      if (!button.toggle) button.state = vesk_button_normal;
      break;
    case vesk_button_mouse::left_down:
    case vesk_button_mouse::other_down:
      // A toggle flips and clicks on any button's press, a plain button only on the left one; the
      // click comes on the press, never on the release.
      if (button.toggle) {
        button.state = button.state == vesk_button_pressed ? vesk_button_normal
                                                           : vesk_button_pressed;
        reaction.clicked = true;
      } else if (event == vesk_button_mouse::left_down) {
        button.state = vesk_button_pressed;
        reaction.clicked = true;
      }
      break;
    case vesk_button_mouse::left_up:
      if (!button.toggle) button.state = vesk_button_normal;
      break;
    case vesk_button_mouse::other:
      break;
  }
  // Changed covers state and hover, so entering or leaving counts as a change even without a
  // press.
  reaction.changed = button.state != before.state || button.hover != before.hover;
  return reaction;
}

vesk_button_picture shown_button_picture(const vesk_button_state& button, bool has_normal_hover,
                                         bool has_pressed_hover) {
  switch (button.state) {
    case vesk_button_normal:
      return button.hover && has_normal_hover ? vesk_button_picture::normal_hover
                                              : vesk_button_picture::normal;
    case vesk_button_pressed:
      return button.hover && has_pressed_hover ? vesk_button_picture::pressed_hover
                                               : vesk_button_picture::pressed;
    default:
      return vesk_button_picture::disabled;
  }
}

vesk_text_button_look text_button_look(vesk_button_picture picture, bool toggle, bool active) {
  switch (picture) {
    case vesk_button_picture::pressed:
      // Each look is fill, bevel, frame and label, the colours as indexes into the theme; toggles
      // and plain buttons differ only when pressed.
      return {toggle ? 18 : 15, vesk_bevel_sunken, -1, toggle ? 19 : 16};
    case vesk_button_picture::pressed_hover:
      return {toggle ? 21 : 15, vesk_bevel_sunken, toggle ? 20 : 14, toggle ? 22 : 16};
    case vesk_button_picture::normal:
      return {active ? 3 : 9, vesk_bevel_raised, -1, active ? 4 : 10};
    case vesk_button_picture::normal_hover:
      return {active ? 6 : 12, vesk_bevel_raised, active ? 5 : 11, active ? 7 : 13};
    case vesk_button_picture::disabled:
    default:
      return {24, vesk_bevel_raised, -1, 25};
  }
}

void draw_bevel(vesk_bitmap& target, int w, int h, const vesk_color& c, int kind) {
  // Half the channel gives the dark edge; the light edge is (3v + 96) / 2 capped at 255, so 100
  // becomes 198 and 200 becomes 255.
  const vesk_color dark = {c.red / 2, c.green / 2, c.blue / 2};
  auto lighten = [](int v) {
    const int light = (3 * v + 96) / 2;
    return light > 255 ? 255 : light;
  };
  const vesk_color light = {lighten(c.red), lighten(c.green), lighten(c.blue)};
  // Edges are two pixels wide: raised puts the light colour on the top and left and the dark on
  // the bottom and right, sunken swaps them.
  const vesk_color& first = kind == vesk_bevel_raised ? light : dark;
  const vesk_color& second = kind == vesk_bevel_raised ? dark : light;
  target.DrawLine(0, 1, 0, h - 1, first);
  target.DrawLine(1, 1, 1, h - 2, first);
  target.DrawLine(1, 0, w - 1, 0, first);
  target.DrawLine(1, 1, w - 2, 1, first);
  target.DrawLine(w - 1, 1, w - 1, h - 1, second);
  target.DrawLine(w - 2, 2, w - 2, h - 2, second);
  target.DrawLine(1, h - 1, w - 1, h - 1, second);
  target.DrawLine(2, h - 2, w - 2, h - 2, second);
}

void fill_state_bitmap(vesk_bitmap& target, const vesk_color& fill, int kind) {
  target.Clear(fill);
  if (kind != vesk_bevel_none) draw_bevel(target, target.GetWidth(), target.GetHeight(), fill, kind);
}

int fit_text_length(const vesk_glyph_set& font, const char* text, int width) {
  if (!text || !*text) return 0;
  const size_t length = strlen(text);
  // At most 254 characters are measured; the prefix loses one character per measurement until it
  // fits width - 2, but never goes below one, so any non-empty text yields at least 1.
  std::string prefix(text, length < 254 ? length : 254);
  while (prefix.size() > 1) {
    int text_width = 0, text_height = 0;
    font.get_text_extent(prefix.c_str(), &text_width, &text_height);
    if (text_width <= width - 2) break;
    prefix.pop_back();
  }
  return int(prefix.size());
}

void render_text_button_picture(vesk_bitmap& target, const vesk_text_button_look& look,
                                const vesk_button_theme& theme, const vesk_glyph_set& font,
                                const char* label) {
  const int w = target.GetWidth();
  const int h = target.GetHeight();
  fill_state_bitmap(target, theme.colors[look.fill], look.bevel);
  if (look.frame >= 0) draw_frame_lines(target, theme.colors[look.frame], w, h);
  draw_button_label(target, font, label, theme.colors[look.label]);
}

void draw_button_label(vesk_bitmap& target, const vesk_glyph_set& font, const char* label,
                       const vesk_color& color) {
  const int w = target.GetWidth();
  const int h = target.GetHeight();
  const std::string cut(label ? label : "", size_t(fit_text_length(font, label, w)));
  int tw = 0, th = 0;
  font.get_text_extent(cut.c_str(), &tw, &th);
  // Centred by halves, clamped to 0 when the text is wider: width 97 and text 40 wide give x 48 -
  // 20 = 28.
  const int x = w / 2 > tw / 2 ? w / 2 - tw / 2 : 0;
  const int y = h / 2 > th / 2 ? h / 2 - th / 2 : 0;
  target.DrawTextTransparent(font, cut.c_str(), x, y, color);
}
