// vesk_textctrl_interaction: what the player does with the mouse in a scrollback pane and
// what animates the pane's background, without the toolkit. The pane window turns each
// toolkit mouse event into a vesk_mouse_input and hands it here; this class keeps the
// selection's anchor and current point, the drag and its auto-scroll, the wheel's partial
// notches and the running colour flashes, and asks the pane (vesk_textctrl_requests) for
// everything outside the text: the owner's scrolling, the clipboard, the mouse capture.
//
// Every change of a selection goes to the clipboard (the X primary selection) at once.
// A click on a web link, with linking on, selects the link, copies it and asks the owner
// to open it. Colour flashes fade the background between colours over animation ticks
// (one per 20 ms timer tick); the auto-scroll of a drag beyond the pane shares the
// panel's flash counters as a tick counter.
//
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/animation.h"
#include "display/color.h"
#include "display/textctrl_model.h"

// One mouse event as the pane sees it. held_* are the buttons down after the event (a
// press counts its own button as held, a release does not).
struct vesk_mouse_input {
  enum kind_t {
    motion,
    left_down,
    left_up,
    left_double,  // the second press of a double click
    middle_down,
    middle_up,
    middle_double,
    right_down,
    right_up,
    right_double,
    wheel,
    other,  // entering or leaving the pane
  };
  kind_t kind = motion;
  int x = 0, y = 0;  // panel pixels
  bool held_left = false, held_middle = false, held_right = false;
  int wheel_rotation = 0;        // positive turns up (away from the player)
  int wheel_delta = 120;         // rotation of one notch
  bool wheel_horizontal = false;
};

// What the interaction asks of the pane around it.
class vesk_textctrl_requests {
public:
  virtual ~vesk_textctrl_requests() = default;
  // The owning display's view.
  virtual void freeze_if_following() = 0;
  virtual void follow_if_frozen() = 0;
  virtual void scroll_up(int lines) = 0;
  virtual void scroll_down(int lines) = 0;
  virtual void middle_click() = 0;
  virtual void open_url(const char* url) = 0;
  // The X primary selection.
  virtual void copy_to_clipboard(const std::string& text) = 0;
  // Every mouse event goes to the pane while it holds the capture.
  virtual void capture_mouse() = 0;
  virtual void release_mouse() = 0;
  // The background changed: the next repaint clears and redraws everything.
  virtual void reset_dirty_rows() = 0;
};

// Turns wheel rotation into whole notches: toolkits may report fractions of a notch, which
// add up until they make one.
class vesk_wheel_notches {
public:
  // Whole notches turned by this event (positive up); the remainder is kept.
  int add(int rotation, int delta);

private:
  int partial = 0;
};

// One step of a colour flash: the colour it moves to over duration ticks.
struct vesk_colorflash_step {
  vesk_color target;
  int duration;
  int elapsed;
};

// One running background flash: the colour it moves away from and the steps still to run.
struct vesk_colorflash {
  vesk_color start;
  std::vector<vesk_colorflash_step> steps;  // front first
};

class vesk_textctrl_interaction {
public:
  static constexpr int wheel_lines = 3;
  // Flashes running at once; a new one beyond this drops the oldest.
  static constexpr int max_flashes = 16;
  // Ticks one step may last (about 11 hours at 20 ms).
  static constexpr int max_step_duration = 2000000;
  static constexpr int autoscroll_half_period = 15;

  // The model, the counters and the requests must outlive this object.
  vesk_textctrl_interaction(vesk_textctrl_model& model, vesk_animated& counters,
                            vesk_textctrl_requests& requests);

  // The option url_hotlinking, pushed in by the client.
  void set_url_hotlinking(bool on) { url_hotlinking = on; }
  bool get_url_hotlinking() const { return url_hotlinking; }

  // Selection.
  bool has_selection() const { return model.has_selection(); }
  void clear_selection();
  // Orders anchor and current point into the model's selection, copies it, repaints.
  void normalize_selection();
  // The selected text (ends clamped to the lines' text) to the clipboard.
  void copy_selection_to_clipboard();
  // The selected text as copied; empty without a selection.
  std::string selection_text() const;
  // The character at an offset of a line, 'x' (logged) beyond the line's text.
  char get_char_from_line_and_offset(int line, int offset) const;

  // Links: 1 when the offset of the line lies in a web link, which is then opened,
  // selected and copied.
  int url_clicked_on(int line, int offset);
  // url_clicked_on only when linking is on.
  int check_url_click(int line, int offset);

  // Every mouse event of the pane.
  void handle_mouse(const vesk_mouse_input& event);
  // The pane lost the mouse capture: the drag ends, a selection is copied once more and
  // dropped.
  void mouse_capture_lost();

  // Colour flashes: "start target duration [target duration]..." with colours as RRGGBB.
  void parse_colorflash(const char* text);
  // The colour to show now; advances every flash by one tick.
  vesk_color step_colorflash();
  // Black (logged) for a text shorter than six characters or with a non-hex digit.
  static vesk_color GetColorFromHexString(const char* text);
  const std::vector<std::unique_ptr<vesk_colorflash>>& get_flashes() const { return flashes; }

  // One animation tick; non-zero while flashes or the auto-scroll still need ticks.
  int animation_callback(int elapsed_ms);

  // The drag's state, for the pane and its tests.
  bool is_dragging() const { return dragging; }
  int get_autoscroll_step() const { return autoscroll_step; }
  int anchor_line = 0, anchor_offset = 0, current_line = 0, current_offset = 0;

private:
  void hit(int x, int y, int* line, int* offset) const;
  // Keeps the anchor and current point on their lines when the oldest lines drop.
  void follow_dropped_lines();
  void arm_autoscroll();
  void set_background(const vesk_color& c);

  vesk_textctrl_model& model;
  vesk_animated& counters;
  vesk_textctrl_requests& requests;
  bool url_hotlinking = true;
  bool dragging = false;
  bool swallow_left_up = false;
  int autoscroll_step = 0;
  vesk_wheel_notches wheel;
  std::vector<std::unique_ptr<vesk_colorflash>> flashes;  // newest first
  uint64_t seen_dropped_lines;
};
