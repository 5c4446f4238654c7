// The program's own buttons without the toolkit: the mouse state machine (a click is
// reported when a mouse button goes down), which of the five pictures a button shows, the
// looks of a text button in the colours of the button theme, the bevel, and how much of a
// label fits. The toolkit button (display/image_button.h) is a thin shell over these.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include "display/bitmap.h"
#include "display/color_themes.h"

class vesk_glyph_set;

// The button's state: 0 normal, 1 pressed, 2 disabled.
enum : int { vesk_button_normal = 0, vesk_button_pressed = 1, vesk_button_disabled = 2 };

struct vesk_button_state {
  int state = vesk_button_normal;
  int hover = 0;   // the pointer is over the button
  int toggle = 0;  // a press flips the state instead of lasting while the button is held
};

enum class vesk_button_mouse {
  enter,
  leave,
  left_down,
  left_up,
  other_down,  // middle, right or an extra button went down
  other,       // motion, wheel, other releases
};

struct vesk_button_reaction {
  bool clicked = false;  // post the button event and play the click
  bool changed = false;  // state or hover changed: repaint
};

// One mouse event of the button; a disabled button ignores all of them.
vesk_button_reaction button_mouse_event(vesk_button_state& button, vesk_button_mouse event);

// The five pictures, in the order of their slots.
enum class vesk_button_picture { normal, normal_hover, pressed, pressed_hover, disabled };

// The picture a button shows: the hover pictures only when they were set.
vesk_button_picture shown_button_picture(const vesk_button_state& button, bool has_normal_hover,
                                         bool has_pressed_hover);

// Bevel kinds of fill_state_bitmap.
enum : int { vesk_bevel_none = 0, vesk_bevel_raised = 1, vesk_bevel_sunken = 2 };

// How a text button draws one picture: colour indexes into the button theme's 26 colours,
// frame -1 for none.
struct vesk_text_button_look {
  int fill;
  int bevel;
  int frame;
  int label;
};

vesk_text_button_look text_button_look(vesk_button_picture picture, bool toggle, bool active);

// The bevel of a button of width x height on base colour c: dark c/2, light (3c + 96)/2 at
// most 255; raised draws the left and top edges light and the right and bottom dark,
// sunken the reverse. Each edge is two pixels wide.
void draw_bevel(vesk_bitmap& target, int width, int height, const vesk_color& base, int kind);

// Clears the target to the fill colour, then draws the bevel of the kind (none for 0).
void fill_state_bitmap(vesk_bitmap& target, const vesk_color& fill, int kind);

// The number of leading characters of the text that fit into width - 2 pixels in the font:
// at most 254, at least 1 for a non-empty text (its first character shows even when it does
// not fit), 0 for an empty or null text.
int fit_text_length(const vesk_glyph_set& font, const char* text, int width);

// The label centred in the target (cut to what fits), in transparent glyphs.
void draw_button_label(vesk_bitmap& target, const vesk_glyph_set& font, const char* label,
                       const vesk_color& color);

// One text-button picture: fill and bevel, the frame, then the label centred (cut to what
// fits) in transparent glyphs, all in the theme's colours.
void render_text_button_picture(vesk_bitmap& target, const vesk_text_button_look& look,
                                const vesk_button_theme& theme, const vesk_glyph_set& font,
                                const char* label);
