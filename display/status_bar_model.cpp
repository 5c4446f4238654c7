/*
 * Keeps what the status bar shows and draws it into a bitmap: a sky strip whose colour, glow,
 * stars and two discs follow the in-game minute, a ping average, the clock text, a row of state
 * icons and the scroll-lock icon. The handlers that add_tags registers parse server tags into the
 * model, then call back with the new sky state, which the sky model takes through update.
 * size_changed must run before draw and mouse, since both use the positions it lays out from the
 * bar's width and the font. reset clears the ping, clock and icons.
 */
#include "display/status_bar_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/glyph_set.h"
#include "display/tag_router.h"
#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/text.h"

// ---- the sky ---------------------------------------------------------------------------

vesk_sky_model::vesk_sky_model() {
  for (star& s : stars) {
    s.x = vesk_random_unit();
    s.y = vesk_random_unit();
    // b becomes the star's leading channel, and the other two are derived from it in turn with
    // random shares, so each star's tint drifts from its lead colour.
    const int b = vesk_random_roll(64) + 191;
    if (vesk_random_next() & 3) {
      // Three stars in four are bluish white, the others reddish.
      s.blue = b;
      s.green = (3 * b + vesk_random_roll(b)) / 4;
      s.red = (3 * s.green + vesk_random_roll(s.green)) / 4;
    } else {
      s.red = b;
      s.green = (b + 3 * vesk_random_roll(b)) / 4;
      s.blue = (s.green + 3 * vesk_random_roll(s.green)) / 4;
    }
  }
}

void vesk_sky_model::update(const vesk_sky_state& state) {
  outdoors = state.outdoors;
  sky_visible = state.sky_visible;
  cloudy = state.cloudy;
  terrain = state.terrain;
  minute = state.minute;
}

const char* vesk_sky_model::tooltip() const {
  if (!sky_visible) return "You can't see the sky from here.";
  if (outdoors) return cloudy ? "It is cloudy and overcast." : "The sky is clear.";
  return cloudy ? "You can see the overcast sky from here." : "You can see the clear sky from here.";
}

vesk_color vesk_sky_model::sky_color() const {
  const int c = bright() ? 255 : 208;
  const int m = minute;
  // Minutes 0 to 359 and from 1200 on are night, and 435 to 1124 full day. Between them a
  // 75-minute ramp scales the day colour by the distance from night. With a bright c of 255,
  // minute 397 gives a = 37 * 255 = 9435 and the colour 41, 83, 125.
  if (m <= 359 || m >= 1200) return {0, 0, 0};
  if (m >= 435 && m <= 1124) return {c / 3, 2 * c / 3, c};
  const int a = (m < 435 ? m - 360 : 1200 - m) * c;
  const int f = a / 75;
  return {a / 225, 2 * f / 3, f};
}

int vesk_sky_model::star_strength() const {
  const int c = bright() ? 255 : 208;
  const int m = minute;
  // This is sky_color's ramp inverted: full c at night and 0 by day; with a bright c, minute 397
  // gives 255 - 125 = 130.
  if (m <= 359 || m >= 1200) return c;
  if (m >= 435 && m <= 1124) return 0;
  const int a = (m < 435 ? m - 360 : 1200 - m) * c;
  return c - a / 75;
}

namespace {

// The glow's strength, rising to 255 and falling again.
int fold_glow(int g) { return g > 255 ? 510 - g : g; }

// Each channel is held at least at the sky's, so the warm glow only brightens the strip.
vesk_color glow_color(int g, const vesk_color& sky) {
  return {std::max(g, sky.red), std::max(g / 2, sky.green), std::max(g / 3, sky.blue)};
}

}  // namespace

void vesk_sky_model::draw(vesk_bitmap& target, int w, int h) const {
  // Without sky, only the black field and its grey edges are drawn.
  if (!sky_visible) {
    target.Clear(vesk_color_black);
    const vesk_color grey{160, 160, 160};
    target.DrawLine(0, 0, 0, h - 1, grey);
    target.DrawLine(w - 1, 0, w - 1, h - 1, grey);
    return;
  }
  const bool is_bright = bright();
  const int c = is_bright ? 255 : 208;
  const int m = minute;
  const vesk_color sky = sky_color();
  const int e = star_strength();
  target.Clear(sky);

  // The dawn glow covers the left eighth from minute 330 to 479; g climbs 3.4 per minute and folds
  // at 255, so it peaks at minute 405.
  if (m >= 330 && m <= 479) {
    const int g = fold_glow((m - 330) * 510 / 150);
    target.DrawXGradientRectangle(0, 0, w / 8, h - 1, glow_color(g, sky), sky);
  }
  // The dusk glow covers the right eighth from minute 1050 to 1229; g = (1230 - m) * 510 / 180
  // peaks at minute 1140 and has folded back to 0 at 1050.
  if (m >= 1050 && m <= 1229) {
    const int g = fold_glow((1230 - m) * 510 / 180);
    target.DrawXGradientRectangle(w - w / 8, 0, w - 1, h - 1, sky, glow_color(g, sky));
  }

  // The sky turns once a day.
  const int offset = int(2LL * w * m / minutes_per_day);
  // Stars shine at half strength when the sky is not bright.
  const int s = is_bright ? e : e / 2;
  for (const star& st : stars) {
    // offset runs from 0 at minute 0 to nearly 2w at the day's last minute. Stars lie on a band
    // twice the strip's width: a star past 2w wraps back once, and one landing at w or beyond is
    // off the strip and skipped.
    int x = offset + int(st.x * w * 2);
    if (x > 2 * w) x -= 2 * w;
    if (x >= w) continue;
    const int y = int(st.y * h * 2);
    // Each channel is the star's colour scaled by s over c but kept at least at the sky's, so a
    // faint star fades into the sky rather than darkening it.
    target.SetPixel(x, y, std::max(s * st.red / c, sky.red), std::max(s * st.green / c, sky.green),
                    std::max(s * st.blue / c, sky.blue));
  }

  const int r = h / 5;
  // Discs ride the same band as the stars: day_x as a share of the day's minutes times w, plus
  // offset, wrapped once past 2w. The outer circle is one pixel wider, leaving a ring of the outer
  // colour.
  auto disc = [&](int day_x, const vesk_color& outer, const vesk_color& inner) {
    int x = offset + int(int64_t(day_x) * w / minutes_per_day);
    if (x > 2 * w) x -= 2 * w;
    target.DrawFilledCircle(x, h / 2, r + 1, outer);
    target.DrawFilledCircle(x, h / 2, r, inner);
  };
  if (is_bright) {
    disc(2052, {255, 255, 0}, vesk_color_white);
    disc(612, {192, 192, 192}, vesk_color_white);
  } else {
    disc(2052, {208, 208, 208}, {224, 224, 224});
    disc(612, {128, 128, 128}, {192, 192, 192});
  }
  // The white edges are drawn last so no disc covers them.
  target.DrawLine(0, 0, 0, h - 1, vesk_color_white);
  target.DrawLine(w - 1, 0, w - 1, h - 1, vesk_color_white);
}

// ---- the bar ---------------------------------------------------------------------------

const char* const vesk_status_bar_model::icon_tooltips[icon_count] = {
    "You are not wielding anything.", "You are asleep.", "Spell 'burning hands'",
    "Spell 'shocking grasp'", "Spell 'sickening touch'"};

void vesk_status_bar_model::reset() {
  // ping_samples keep their old values, but a ping_count of 0 keeps them out of the next average,
  // and the next sample goes into slot 0.
  ping_average = ping_count = ping_next = 0;
  clock_text.clear();
  clock_color = {191, 191, 191};
  std::fill(icon_on, icon_on + icon_count, 0);
}

void vesk_status_bar_model::add_ping_sample(int milliseconds) {
  ping_samples[ping_next] = std::min(std::max(milliseconds, 0), max_ping_ms);
  // Until the ring is full, only the first ping_count slots hold samples, and only those are
  // averaged; after that every slot is. Samples of 100 then 200 average 150. The sum is 64-bit, so
  // a full ring of large samples cannot overflow it.
  ping_count = std::min(ping_count + 1, ping_slots);
  ping_next = (ping_next + 1) % ping_slots;
  int64_t sum = 0;
  for (int i = 0; i < ping_count; ++i) sum += ping_samples[i];
  ping_average = int(sum / ping_count);
}

bool vesk_status_bar_model::update_sky_display(const char* data, vesk_sky_state* sky) {
  if (!data) return false;
  bool flags[3] = {false, false, false};
  // Up to three leading '0' or '1' characters give outdoors, sky visible and cloudy. The first
  // other character stops the reading and leaves the rest false, so "1 ..." means outdoors only.
  for (int i = 0; i < 3 && (data[i] == '0' || data[i] == '1'); ++i) flags[i] = data[i] == '1';

  int terrain = 0, minute = 0;
  const char* word = next_arg(data);
  // A bad terrain or minute logs and returns before anything is stored, so clock_text, clock_color
  // and *sky keep their previous values.
  if (!text_to_int(word, &terrain)) {
    vesk_log_at_level(2, "vesk_status_bar::update_sky_display() - bad value for terrain field.\n");
    return false;
  }
  word = next_arg(word);
  // The minute must lie from 0 to minutes_per_day - 1, the range sky_color and draw work over.
  if (!text_to_int(word, &minute) || minute < 0 || minute >= vesk_sky_model::minutes_per_day) {
    vesk_log_at_level(2,
                      "vesk_status_bar::update_sky_display() - bad value for current_minute.\n");
    return false;
  }
  const char* clock = next_arg(word);
  // The clock is the rest of the line up to a newline, cut to max_clock_length; a missing word
  // gives an empty clock.
  clock_text.assign(clock ? clock : "",
                    clock ? std::min<size_t>(strcspn(clock, "\n"), max_clock_length) : 0);
  sky->outdoors = flags[0];
  sky->sky_visible = flags[1];
  sky->cloudy = flags[2];
  sky->terrain = terrain;
  sky->minute = minute;
  clock_color = {192, 192, 192};
  return true;
}

void vesk_status_bar_model::update_icons(const char* data) {
  const size_t length = data ? strlen(data) : 0;
  // Character i turns icon i on only when it is '1'; a short or null string leaves the remaining
  // icons off.
  for (int i = 0; i < icon_count; ++i) icon_on[i] = size_t(i) < length && data[i] == '1';
}

void vesk_status_bar_model::size_changed(int width, int height, const vesk_glyph_set* font,
                                         int lock_width) {
  int pw = 0, ph = 0, cw = 0, ch = 0;
  // Without a font the extents stay 0, so the text fields shrink to zero width and text_y is half
  // the height.
  if (font) {
    font->get_text_extent("00000 ms", &pw, &ph);
    font->get_text_extent("00:00 pm", &cw, &ch);
  }
  // The fields are laid out from the right: the lock, a 10-pixel gap, the ping field sized for
  // "00000 ms", another gap, then the clock sized for "00:00 pm". With width 400, a 16-pixel lock
  // and both texts 60 wide, the lock starts at 384 and ping at 314, the clock runs from 244 to
  // 304, and the sky gets 134.
  lock_right = width;
  lock_x = width - lock_width;
  text_y = (height - ph) / 2;
  ping_right = lock_x - 10;
  ping_x = ping_right - pw;
  clock_right = ping_x - 10;
  clock_left = ping_x - 10 - cw;
  if (clock_left > 130) {
    sky_width = clock_left - 110;
  } else {
    // Too narrow: everything right of the sky moves right and the sky keeps 21 pixels.
    const int d = 131 - clock_left;
    // d brings clock_left to 131, so the fields to its right may run past width and off the bar.
    clock_left += d;
    clock_right += d;
    ping_x += d;
    ping_right += d;
    lock_x += d;
    lock_right += d;
    sky_width = 21;
  }
}

void vesk_status_bar_model::draw(vesk_bitmap& target, int width, int height,
                                 const vesk_glyph_set* font, bool following,
                                 const vesk_bitmap* const* icons, const vesk_bitmap* lock,
                                 const vesk_color* border_color) const {
  target.Clear(vesk_color_black);
  if (font) {
    // The ping shows only once a sample exists; %5d pads it into the field measured for "00000
    // ms".
    if (ping_count != 0) {
      char text[32];
      snprintf(text, sizeof text, "%5d ms", ping_average);
      target.DrawTextTransparent(*font, text, ping_x, text_y, vesk_color_green);
    }
    int cw = 0, ch = 0;
    // The clock is measured on each draw and right-aligned at clock_right, since its text changes.
    font->get_text_extent(clock_text.c_str(), &cw, &ch);
    target.DrawTextTransparent(*font, clock_text.c_str(), clock_right - cw, text_y, clock_color);
  }
  // The lock shows only while the main output is frozen, at the spot mouse tests.
  if (!following && lock) target.DrawBitmapUseAlpha(*lock, lock_x, 0);
  for (int i = 0; i < icon_count; ++i)
    if (icon_on[i] && icons && icons[i]) target.DrawBitmapUseAlpha(*icons[i], 2 + 18 * i, 2);
  // A given border colour adds bit 1 to the edges passed on.
  if (border_edges)
    draw_border_edges(target, width, height, border_color ? border_edges | 1 : border_edges,
                      border_color);
}

bool vesk_status_bar_model::mouse(int x, bool left_down, bool following,
                                  std::string* tooltip) const {
  tooltip->clear();
  // Only a left press on the lock while frozen returns true; every other case returns false, with
  // the tooltip set or left empty.
  const bool over_lock = x >= lock_x && x <= lock_right;
  if (!following && left_down && over_lock) return true;
  for (int i = 0; i < icon_count; ++i) {
    // Slot i covers x from 2 + 18i to 2 + 18i + 17. A point there ends the search and gets a
    // tooltip only when that icon is on.
    if (x >= 2 + 18 * i && x <= 2 + 18 * i + 17) {
      if (icon_on[i]) *tooltip = icon_tooltips[i];
      return false;
    }
  }
  // Past the icons, the tooltip follows the field under x; the lock's tooltip shows only while
  // frozen.
  if (x >= ping_x && x <= ping_right)
    *tooltip = "This is the round trip server ping time.\nValues above 500 ms indicate network lag.";
  else if (x >= clock_left && x <= clock_right)
    *tooltip = "This is the in-game time of day.";
  else if (!following && over_lock)
    *tooltip = "Scrolling is locked (click to unlock).";
  return false;
}

void vesk_status_bar_model::add_tags(tag_router& tags,
                                     std::function<void(const vesk_sky_state* sky)> changed) {
  // Both handlers capture this, so the model must outlive the router's use of them. A bad skystate
  // payload never calls changed, while icons always calls it with null for the sky.
  tags.add("skystate", [this, changed](const char* data, int) {
    vesk_sky_state sky;
    if (update_sky_display(data, &sky)) changed(&sky);
  });
  tags.add("icons", [this, changed](const char* data, int) {
    update_icons(data);
    changed(nullptr);
  });
}
