/*
 * Makes the pad's eleven command buttons as children of the parent window and drives them from the
 * model table: their labels and commands, their places, whether they are enabled and which are
 * lit. setup_buttons must follow construction before the buttons are shown or lit.
 */
#include "display/direction_pad.h"

vesk_direction_pad::vesk_direction_pad(wxWindow* parent, panel_host& host)
    : vesk_layout_element(parent) {
  for (vesk_command_button*& button : buttons) button = new vesk_command_button(parent, host);
}

void vesk_direction_pad::setup_buttons() {
  for (int i = 0; i < direction_pad_button_count; ++i)
    buttons[i]->set_command(direction_pad_buttons[i].label, direction_pad_buttons[i].command,
                            false);
  // Out is lit once here; set_exits never changes it afterwards.
  buttons[direction_pad_out]->set_active(true);
  disable_buttons();
}

// The arguments are ignored: the places come from the members x and y, so the pad keeps its fixed
// size.
void vesk_direction_pad::layout(int, int, int, int) {
  for (int i = 0; i < direction_pad_button_count; ++i) {
    const direction_pad_place place = direction_pad_button_place(i, x, y);
    buttons[i]->set_position_and_size(place.x, place.y, place.width, place.height);
  }
}

void vesk_direction_pad::show(bool shown) {
  // Laying out before showing puts the buttons at the current corner, even if that corner moved
  // while they were hidden.
  if (shown) layout(x, y, width, height);
  for (vesk_command_button* button : buttons) button->Show(shown);
}

void vesk_direction_pad::redraw() {
  for (vesk_command_button* button : buttons) button->render_state_bitmaps();
}

void vesk_direction_pad::enable_buttons() {
  for (vesk_command_button* button : buttons) button->set_enabled(true);
}

void vesk_direction_pad::disable_buttons() {
  for (vesk_command_button* button : buttons) button->set_enabled(false);
}

void vesk_direction_pad::set_exits(int mask) {
  for (int i = 0; i < direction_pad_button_count; ++i) {
    // Out is skipped, so it keeps the light that setup_buttons gave it.
    const bool lit = direction_pad_lit(i, mask);
    // Lighting renders the button's pictures again: only for a change.
    if (i != direction_pad_out && (buttons[i]->active != 0) != lit) buttons[i]->set_active(lit);
  }
}
