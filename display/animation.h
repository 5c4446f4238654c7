// The animation list and the border flash. Panels that animate (a frame flash, the text
// control's colour flash and selection drag, the automap) join one process-wide list; the
// main window's 20 ms timer calls tick_animations, which calls every listed panel's
// animation_callback and drops those that return 0.
// The list links this interface, not toolkit windows, so its timing runs headless.
// Layer: display model (no toolkit). GUI thread only; no locks.
#pragma once

#include "display/color.h"

class vesk_animated {
public:
  vesk_animated() = default;
  vesk_animated(const vesk_animated&) = delete;
  vesk_animated& operator=(const vesk_animated&) = delete;
  // Leaves the animation list, so no destroyed panel stays listed.
  virtual ~vesk_animated();

  // One tick of elapsed milliseconds; non-zero keeps the panel listed.
  virtual int animation_callback(int elapsed_ms) = 0;
  // Asks for the panel to be painted again (never paints at once).
  virtual void repaint() = 0;

  // Joins the head of the list unless already listed.
  void start_animation();
  // Leaves the list; nothing when not listed.
  void stop_animation();
  bool is_animated() const;

  // The border flash: 16 half-periods of 200 ms, black first, white last.
  void start_flash();
  // Steps 1 and 2 of a flash tick: gathers time and counts down at most one half-period per
  // tick. Returns true when the count changed since the panel was last painted (and marks
  // it painted), so the caller repaints.
  bool advance_flash(int elapsed_ms);
  // The whole flash tick: advance_flash, a repaint when needed; non-zero while the flash
  // runs, the value for animation_callback.
  int flash_step(int elapsed_ms);
  // The frame colour to draw now: white on odd counts and black on even counts while a
  // flash runs, else the normal colour.
  const vesk_color& flash_frame_color(const vesk_color& normal) const;

  vesk_animated* next_animated = nullptr;  // successor in the list; null when last or unlisted
  int flash_drawn = 0;          // flash count at the last repaint
  int flash_count = 0;          // half-periods still to run; 0 when no flash runs
  int flash_elapsed = 0;        // milliseconds gathered towards the next half-period
  int flash_half_period = 200;  // milliseconds
};

// Head of the process-wide animation list; null when empty.
extern vesk_animated* animation_list;

// Calls every listed panel once with the elapsed milliseconds. A panel that returns 0 leaves
// the list; a panel listed during the tick lands at the head and is first called on the
// next tick.
void tick_animations(int elapsed_ms);
