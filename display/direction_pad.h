// vesk_direction_pad: eleven command buttons for walking (the eight compass directions
// around "Out", with "Up" and "Down" above them) in a block of 97 by 130 pixels of its
// parent window. A click on an enabled button sends its word with echo like a typed line;
// the server's "dirs" tag switches the buttons on or off and lights those of the room's
// exits. The buttons are the parent window's children and go with it. The table of
// buttons and their places is display/direction_pad_model.h.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include "display/direction_pad_model.h"
#include "display/image_button.h"
#include "display/layout_element.h"

class panel_host;

class vesk_direction_pad : public vesk_layout_element {
public:
  // The eleven buttons, in the table's order, as the parent's children; the host must
  // outlive them.
  vesk_direction_pad(wxWindow* parent, panel_host& host);

  // Once, right after construction: labels and commands, all disabled, "Out" lit.
  void setup_buttons();
  int get_width() const { return direction_pad_width; }
  int get_height() const { return direction_pad_height; }

  // Places the buttons by the stored corner; width and height are ignored.
  void layout(int x, int y, int width, int height) override;
  // Showing lays the buttons out first.
  void show(bool visible) override;
  // The buttons' pictures again, after a theme or font change.
  void redraw() override;

  void enable_buttons();
  void disable_buttons();
  // Every button but "Out" is lit exactly when its exits bit is in the mask.
  void set_exits(int mask);

  vesk_command_button* buttons[direction_pad_button_count];
};
