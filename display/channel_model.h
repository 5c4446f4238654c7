// vesk_channel_list: the chat channels of the channel window without the toolkit. The
// server's "chdiv" names the channel that diverted text goes to; every diverted run also
// goes to the combined channel "(all)". Channels are kept sorted by name and fall into two
// tab groups, one of them visible; the list decides which tab is selected or shows unread
// text, which tabs and displays are shown and where they go. The window
// (display/channel_window.h) makes the widgets of each channel and applies the state after
// every change; tests read the state directly.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/textctrl_model.h"

class vesk_output_pane;

// Whatever the window makes for a channel (its tab and display); it goes with the record.
class vesk_channel_widgets {
public:
  virtual ~vesk_channel_widgets() = default;
};

struct vesk_channel_rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const vesk_channel_rect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// Tab states, as the button states of the tab: 0 selected (normal look), 1 unread text
// (pressed look), 2 nothing new (disabled look).
enum : int { vesk_tab_selected = 0, vesk_tab_unread = 1, vesk_tab_quiet = 2 };

struct vesk_channel {
  static constexpr int max_name_length = 39;

  std::string name;  // at most 39 characters of 7-bit text
  int group = 0;     // the tab group, 0 or 1
  int highlight = 0;  // text arrived while the tab was not selected
  int selected = 0;
  // What the window shows, set by show(): the tab, the display, and the tab's look.
  bool tab_shown = false;
  bool display_shown = false;
  int tab_state = vesk_tab_quiet;
  // Where layout() puts the tab (within the visible group; others keep their last place).
  vesk_channel_rect tab_rect;
  // The pane that shows the channel's text; set by the window, null in tests without one.
  vesk_output_pane* display = nullptr;
  std::unique_ptr<vesk_channel_widgets> widgets;

  // set_highlight and set_selected: the tab's look follows (see tab_state).
  void set_highlight(bool on);
  void set_selected(bool on);
};

// What the window does for the list: make a channel's widgets, and show a changed look.
class vesk_channel_view {
public:
  virtual ~vesk_channel_view() = default;
  // A new channel's tab and display ("(all)" when all is set); sets channel.display.
  virtual std::unique_ptr<vesk_channel_widgets> make_widgets(vesk_channel& channel,
                                                             bool all) = 0;
  // The tab's look changed (highlight or selection).
  virtual void tab_look_changed(vesk_channel& channel) = 0;
  // Showing or placing changed: apply the list's state to the widgets.
  virtual void apply() = 0;
};

class vesk_channel_list {
public:
  static constexpr const char* all_name = "(all)";
  // Channels beyond this many are refused (logged), so a server cannot fill the window
  // with tabs; "(all)" counts.
  static constexpr int max_channels = 40;
  // Each channel's pane ("(all)" too) keeps this share of the main display's bound, so
  // all channels together hold no more than one main display.
  static constexpr int max_lines = vesk_textctrl_model::default_max_lines / max_channels;
  static constexpr uint64_t max_bytes = vesk_textctrl_model::default_max_bytes / max_channels;
  // The text measured for a tab's width.
  static constexpr const char* tab_measure_text = "123456789012345678";

  explicit vesk_channel_list(vesk_channel_view* view = nullptr) : view(view) {}
  vesk_channel_list(const vesk_channel_list&) = delete;
  vesk_channel_list& operator=(const vesk_channel_list&) = delete;

  // The channel of exactly that name (a longer name compares by its first 39
  // characters); null for none or a null name.
  vesk_channel* find_channel(const char* name) const;
  // Inserts a new channel in name order; null when the list is full (logged).
  vesk_channel* create_channel(const char* name, bool all);
  vesk_channel* find_or_create_channel(const char* name, bool all);

  // "chdiv": "(all)" is made on the first one; the named channel receives diverted text
  // (none for a missing name, or when the list is full).
  void set_divert_channel(const char* name);
  // "chudiv": no divert channel (logged when there was none).
  void clear_divert_channel();
  // Diverted text to the divert channel and to "(all)", each tab lit when it is not the
  // selected one. False, with a log line, when there is no divert channel: the caller
  // shows the text elsewhere.
  bool display_socket_data(const char* bytes, int length);

  // The tab of that name is selected (a name no channel has changes only the showing).
  void select_channel(const char* name);
  // current when it lies in the visible group, else the visible group's first channel
  // (which becomes current), else null.
  vesk_channel* current_channel();
  // The visible group flips; each group keeps its own selection.
  void switch_group();
  // A tab's small button: the channel moves to the other group.
  void toggle_channel_group(vesk_channel* channel);
  // Every channel goes; the visible group stays.
  void clear_channels();

  // Decides what is shown (see the fields below and each channel's), then the view applies.
  void show(bool flag);
  // Places the tabs and displays in the rectangle; tab_width and text_height are the
  // status font's measure of tab_measure_text.
  void layout(int x, int y, int width, int height, int tab_width, int text_height);

  const std::vector<std::unique_ptr<vesk_channel>>& channels() const { return list; }
  int visible_count() const;

  vesk_channel* current = nullptr;
  vesk_channel* divert_channel = nullptr;
  vesk_channel* all_channel = nullptr;
  vesk_channel* other_current = nullptr;
  int visible_group = 0;
  // 1 pressed while group 1 is visible.
  int group_button_state = 0;
  // The placeholder tab and blank display, shown while the visible group has no channel;
  // the group button.
  bool placeholder_shown = false;
  bool group_button_shown = false;
  // From layout(): the group button, the placeholder tab, and the display area shared by
  // the blank display and every channel's display.
  vesk_channel_rect group_button_rect, placeholder_rect, display_rect;
  int tab_width = 0;

private:
  vesk_channel* first_in_group(int group) const;
  void tab_changed(vesk_channel* channel);
  void relayout();
  void feed(vesk_channel* channel, const char* bytes, int length);

  vesk_channel_view* view;
  std::vector<std::unique_ptr<vesk_channel>> list;
  int shown = 0;
  // The last layout's rectangle and measures, for the relayouts that follow changes.
  int last_x = 0, last_y = 0, last_width = 0, last_height = 0;
  int last_tab_width = 0, last_text_height = 0;
};

// ---- pictures ------------------------------------------------------------------------------

class vesk_bitmap;
class vesk_glyph_set;
struct vesk_button_theme;

// A tab's picture for one tab state, the size of the target: filled without bevel, the
// label, and the left, top and right edges opening downwards to its display.
void render_channel_tab_picture(vesk_bitmap& target, int tab_state,
                                const vesk_button_theme& theme, const vesk_glyph_set& font,
                                const char* label);
// A tab's small button (and the group button): normal, or pressed when set.
void render_channel_button_picture(vesk_bitmap& target, bool pressed,
                                   const vesk_button_theme& theme);
