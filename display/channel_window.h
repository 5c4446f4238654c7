// vesk_channel_window: the tabbed strip of chat channels at the top of the main window, on
// the channel list of display/channel_model.h. Each channel has a tab (a text button that
// selects it, with a small button that moves it to the other tab group) and a display (an
// ANSI display whose frame opens towards its tab); the group button at the strip's right
// end switches the visible group. Tabs, buttons and displays are child windows of the main
// window; the window shows and places them as the list says.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include "display/ansi_display.h"
#include "display/channel_model.h"
#include "display/image_button.h"
#include "display/layout_element.h"

class vesk_channel_window;
class vesk_channel_tab;

// A tab's small button (moves its channel to the other group) and the group button (no
// channel: switches the visible group). Only the left button press does anything.
class vesk_channel_tab_button : public vesk_text_button {
public:
  vesk_channel_tab_button(wxWindow* parent, vesk_channel_window& window, vesk_channel* channel);
  void render_state_bitmaps() override;

  vesk_channel* channel;
  vesk_channel_window& window;

private:
  void mouse_handler(wxMouseEvent& event);
};

// A channel's tab; a left press selects its channel. No hover look, no click sound.
class vesk_channel_tab : public vesk_text_button {
public:
  vesk_channel_tab(wxWindow* parent, vesk_channel_window& window, vesk_channel* channel);
  void render_state_bitmaps() override;
  void set_position_and_size(int x, int y, int width, int height) override;
  void set_size(int width, int height) override;

  vesk_channel_tab_button* small_button;
  vesk_channel_window& window;

private:
  void place_small_button();
  void mouse_handler(wxMouseEvent& event);
};

// A channel's display: the ANSI display with a gap in its top edge under its tab.
class vesk_channel_display : public vesk_ansi_display {
public:
  vesk_channel_display(wxWindow* parent, const wxString& name, panel_host& host,
                       vesk_channel_tab* tab);
  void draw(vesk_bitmap& target) override;

  vesk_channel_tab* tab;
};

class vesk_channel_window : public vesk_layout_element, public vesk_channel_view {
public:
  // Hidden at first, no channels: the placeholder tab and the blank display wait.
  vesk_channel_window(wxWindow* parent, panel_host& host);
  ~vesk_channel_window() override;

  // vesk_layout_element
  void show(bool flag) override;
  void layout(int x, int y, int width, int height) override;
  // The tabs' pictures again (a theme or font change).
  void redraw() override;
  // layout again (the button font changed).
  void relayout();

  // "chdiv", "chudiv" and the diverted text go to the list.
  vesk_channel_list list{this};

  // Around a batch of server output: each display that received text repaints once.
  void clear_update_flags();
  void refresh_updated_displays();
  // "//chanclear", "//cclear": every channel goes.
  void clear_channels() { list.clear_channels(); }
  void set_font(const vesk_glyph_font* font);
  // The "Enable URL Linking" option, for every channel's display, the blank one and those
  // made later: the text comes from other players.
  void set_url_linking(bool on);
  // The selected channel's display, or the blank one: its view, which Escape and Ctrl+Q in
  // the input line bring back to following, and its selection, which Escape drops.
  bool is_following();
  void set_following(bool follow);
  void clear_selection();

  // A tab's press, a small button's and the group button's.
  void tab_pressed(vesk_channel_tab* tab);
  void tab_button_pressed(vesk_channel* channel);

  // vesk_channel_view
  std::unique_ptr<vesk_channel_widgets> make_widgets(vesk_channel& channel, bool all) override;
  void tab_look_changed(vesk_channel& channel) override;
  void apply() override;

  panel_host& host;
  vesk_channel_tab* placeholder_tab;
  vesk_ansi_display* blank_display;
  vesk_channel_tab_button* group_button;

  // The selected channel's display, or the blank one; null when the selected channel has
  // no widgets.
  vesk_ansi_display* current_display();

private:
  bool url_linking = true;
  template <typename F>
  void for_each_display(F&& visit);
};
