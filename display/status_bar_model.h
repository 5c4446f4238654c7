// The status bar and its sky picture without the toolkit.
//
// vesk_sky_model: the picture of the sky at the character's place and minute of the
// in-game day: its colour by minute and brightness, the dawn and dusk glow, 200 stars
// that turn with the day, the sun and the moon, and the tooltip that says what is seen.
//
// vesk_status_bar_model: the strip below the input line: five status icons, the sky's
// place, the in-game clock, the average of the last four ping times and the padlock of a
// frozen main display. It reads the "skystate" and "icons" tags and the ping samples,
// lays the strip out, draws it and answers the mouse. The panels (display/status_panels.h)
// only show what these decide.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "display/bitmap.h"

class tag_router;
class vesk_glyph_set;

// What a "skystate" tag says about the sky.
struct vesk_sky_state {
  bool outdoors = false;
  bool sky_visible = false;
  bool cloudy = false;
  int terrain = 0;
  int minute = 0;
};

class vesk_sky_model {
public:
  static constexpr int star_count = 200;
  static constexpr int minutes_per_day = 1440;

  struct star {
    double x = 0, y = 0;  // fractions 0..1
    int red = 0, green = 0, blue = 0;
  };

  // The stars from the process-wide random generator.
  vesk_sky_model();

  void update(const vesk_sky_state& state);
  // What the player sees, by the flags.
  const char* tooltip() const;

  // Bright when not cloudy and outdoors.
  bool bright() const { return !cloudy && outdoors; }
  // The sky's colour at the stored minute and brightness, and the stars' strength.
  vesk_color sky_color() const;
  int star_strength() const;

  void draw(vesk_bitmap& target, int width, int height) const;

  bool outdoors = false;
  bool sky_visible = false;
  bool cloudy = false;
  int terrain = 0;  // stored, not drawn
  int minute = 0;   // 0..1439
  star stars[star_count];
};

class vesk_status_bar_model {
public:
  static constexpr int icon_count = 5;
  static constexpr int ping_slots = 4;
  static constexpr int max_ping_ms = 99999;
  static constexpr int max_clock_length = 5999;

  vesk_status_bar_model() { reset(); }

  // Ping, clock and icons forgotten.
  void reset();
  // One ping time, limited to 0..99999 ms, into the ring of the last four.
  void add_ping_sample(int milliseconds);
  // The "skystate" tag: the clock takes its text and colour, *sky the flags, terrain and
  // minute for the sky. A terrain or minute that is not a number, or a minute outside the
  // day, is logged at debug level 2 and changes nothing: false.
  bool update_sky_display(const char* data, vesk_sky_state* sky);
  // The "icons" tag: icon i is on when character i is "1".
  void update_icons(const char* data);
  // The model's tags with the router, "skystate" and "icons"; changed hears of each change,
  // with the sky's new state for a "skystate" (null for "icons").
  void add_tags(tag_router& tags, std::function<void(const vesk_sky_state* sky)> changed);

  // Places the texts and the lock for a bar of width by height; the sky's width follows.
  void size_changed(int width, int height, const vesk_glyph_set* font, int lock_width);
  // Where the sky panel goes.
  int sky_x() const { return 100; }
  int sky_y() const { return 1; }
  int sky_height(int height) const { return height - 2; }

  // The icons are the five status pictures (null ones are skipped), lock the padlock.
  void draw(vesk_bitmap& target, int width, int height, const vesk_glyph_set* font,
            bool following, const vesk_bitmap* const* icons, const vesk_bitmap* lock,
            const vesk_color* border_color) const;

  // A mouse event at x: true when a left press on the padlock asks the main display to
  // follow again (the handling ends there); otherwise *tooltip is the text to show, empty
  // for none.
  bool mouse(int x, bool left_down, bool following, std::string* tooltip) const;

  static const char* const icon_tooltips[icon_count];

  int border_edges = 15;  // vesk_border_* flags
  int ping_average = 0;
  int ping_count = 0;
  int ping_next = 0;
  int ping_samples[ping_slots] = {};
  int text_y = 0;
  int ping_x = 0, ping_right = 0;
  int clock_left = 0, clock_right = 0;
  int lock_x = 0, lock_right = 0;
  int sky_width = 21;
  std::string clock_text;
  vesk_color clock_color{191, 191, 191};
  int icon_on[icon_count] = {};
};
