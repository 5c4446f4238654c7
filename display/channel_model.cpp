/*
 * Keeps the channel records and decides what the channel window shows, without toolkit widgets.
 * Names pass through cut_name both when a channel is made and when one is looked up, so a lookup
 * matches what creation stored. create_channel inserts in name order, asks the view for widgets,
 * makes the first channel current, then lays out and shows again. show() sets each channel's
 * visibility and tab state, layout() sets each rectangle, and both end by calling view->apply().
 * Diverted text passes through display_socket_data to the divert channel and "(all)", lighting
 * every tab that is not current.
 */
#include "display/channel_model.h"

#include <algorithm>
#include <cstring>

#include "display/bitmap.h"
#include "display/button_model.h"
#include "display/color_themes.h"
#include "display/output_pane.h"
#include "foundation/log.h"

namespace {

// A name as the channel keeps and shows it: its first 39 bytes, by the rule of server text
// (bytes of 128 and above show as ".", control bytes are dropped).
std::string cut_name(const char* name) {
  // Control bytes are dropped after the cut, so the result can be shorter than 39 bytes: "ab",
  // byte 1, "c" gives "abc".
  std::string shown;
  for (size_t i = 0, n = strnlen(name, vesk_channel::max_name_length); i < n; ++i) {
    const unsigned char b = (unsigned char)name[i];
    if (b >= 128) shown += '.';
    else if (b >= 32 && b != 127) shown += char(b);
  }
  return shown;
}

}  // namespace

// Does nothing when the value is unchanged. A selected tab keeps the selected look whatever the
// highlight, so lighting the current tab changes nothing visible.
void vesk_channel::set_highlight(bool on) {
  if (highlight == (on ? 1 : 0)) return;
  highlight = on ? 1 : 0;
  if (selected) {
    tab_state = vesk_tab_selected;
  } else {
    tab_state = on ? vesk_tab_unread : vesk_tab_quiet;
  }
}

// On deselection the look falls back to unread if text arrived meanwhile, else to quiet.
void vesk_channel::set_selected(bool on) {
  if (selected == (on ? 1 : 0)) return;
  selected = on ? 1 : 0;
  if (on) {
    tab_state = vesk_tab_selected;
  } else {
    tab_state = highlight ? vesk_tab_unread : vesk_tab_quiet;
  }
}

vesk_channel* vesk_channel_list::find_channel(const char* name) const {
  if (!name) return nullptr;
  // Compares the cut form, so the raw server name that created a channel, even one over 39 bytes
  // or holding control bytes, finds it again.
  const std::string wanted = cut_name(name);
  for (const auto& channel : list)
    if (channel->name == wanted) return channel.get();
  return nullptr;
}

vesk_channel* vesk_channel_list::create_channel(const char* name, bool all) {
  if (!name) return nullptr;
  // "(all)" counts toward the limit; a refusal leaves the list unchanged.
  if ((int)list.size() >= max_channels) {
    vesk_log_at_level(1, "Error in vesk_channel_window::create_channel(), too many channels, "
                         "'%s' refused.\n", name);
    return nullptr;
  }
  auto record = std::make_unique<vesk_channel>();
  record->name = cut_name(name);
  record->group = visible_group;
  // Before the first name that compares greater than or equal (byte order).
  auto place = std::find_if(list.begin(), list.end(), [&](const auto& c) {
    // The list stays sorted by byte order: with "a" and "c" present, "b" stops at "c" and goes
    // before it. An equal name also goes before the existing one.
    return c->name >= record->name;
  });
  // The pointer is taken before the record moves into the list; the heap object stays where it is.
  // make_widgets runs before the insertion, so the view sees a channel that is not yet listed.
  vesk_channel* channel = record.get();
  if (view) channel->widgets = view->make_widgets(*channel, all);
  list.insert(place, std::move(record));
  // The new channel's group is the visible one, so it can become current and selected at once.
  if (!current) {
    current = channel;
    channel->set_selected(true);
  }
  // Repeats the last layout so the new tab gets a rectangle, then shows again with the stored
  // flag.
  relayout();
  show(shown != 0);
  return channel;
}

vesk_channel* vesk_channel_list::find_or_create_channel(const char* name, bool all) {
  if (!name) return nullptr;
  vesk_channel* channel = find_channel(name);
  return channel ? channel : create_channel(name, all);
}

void vesk_channel_list::set_divert_channel(const char* name) {
  // "(all)" is made on the first call only; if the list is full it stays null and
  // display_socket_data refuses all text.
  if (!all_channel) all_channel = find_or_create_channel(all_name, true);
  // An empty name is no channel.
  divert_channel = name && name[0] ? find_or_create_channel(name, false) : nullptr;
}

void vesk_channel_list::clear_divert_channel() {
  if (!divert_channel)
    vesk_log_at_level(1, "Error in vesk_channel_window::clear_divert_channel(), null divert "
                         "channel?\n");
  divert_channel = nullptr;
}

// display is null when there is no window. The tab is lit and the view told on every feed to a
// channel that is not current.
void vesk_channel_list::feed(vesk_channel* channel, const char* bytes, int length) {
  if (channel->display) channel->display->display_socket_data(bytes, length);
  if (channel != current) {
    channel->set_highlight(true);
    tab_changed(channel);
  }
}

bool vesk_channel_list::display_socket_data(const char* bytes, int length) {
  if (!divert_channel || !all_channel) {
    vesk_log_at_level(1, "Error in vesk_channel_window::display_socket_data(), null divert "
                         "channel?\n");
    return false;
  }
  feed(divert_channel, bytes, length);
  feed(all_channel, bytes, length);
  return true;
}

void vesk_channel_list::tab_changed(vesk_channel* channel) {
  if (view) view->tab_look_changed(*channel);
}

vesk_channel* vesk_channel_list::first_in_group(int group) const {
  for (const auto& channel : list)
    if (channel->group == group) return channel.get();
  return nullptr;
}

// Only current changes here; show() does the selecting and deselecting. A channel of the hidden
// group is replaced in show() by the visible group's first channel, so selecting it has no effect.
void vesk_channel_list::select_channel(const char* name) {
  if (vesk_channel* channel = find_channel(name)) current = channel;
  show(shown != 0);
}

vesk_channel* vesk_channel_list::current_channel() {
  if (current && current->group == visible_group) return current;
  vesk_channel* first = first_in_group(visible_group);
  if (first) current = first;
  return first;
}

// other_current holds the hidden group's selection across switches. If that channel has since
// moved to the other group, the new group's first channel is taken. Nothing is shown here: the
// caller lays out and shows.
void vesk_channel_list::switch_group() {
  std::swap(current, other_current);
  visible_group = visible_group ? 0 : 1;
  if (!current || current->group != visible_group) current = first_in_group(visible_group);
  group_button_state = visible_group == 1 ? 1 : 0;
}

// Neither reselects nor lays out; if the moved channel was current, the next show() picks the
// first channel of the visible group.
void vesk_channel_list::toggle_channel_group(vesk_channel* channel) {
  if (channel) channel->group = channel->group ? 0 : 1;
}

void vesk_channel_list::clear_channels() {
  // The pointers are cleared before the records are freed so none is left dangling; freeing a
  // record frees its widgets.
  current = nullptr;
  other_current = nullptr;
  divert_channel = nullptr;
  all_channel = nullptr;
  list.clear();
  show(shown != 0);
}

int vesk_channel_list::visible_count() const {
  return (int)std::count_if(list.begin(), list.end(),
                            [&](const auto& c) { return c->group == visible_group; });
}

// Channels of the hidden group lose their tab and display but keep selected and tab_state, so
// their looks return when the group does.
void vesk_channel_list::show(bool flag) {
  shown = flag ? 1 : 0;
  if (!current || current->group != visible_group) {
    if (vesk_channel* first = first_in_group(visible_group)) current = first;
  }
  for (const auto& channel : list) {
    vesk_channel* c = channel.get();
    if (c->group == visible_group) {
      if (c == current) {
        c->display_shown = flag;
        // Set directly rather than through set_selected, which would not report the change; the
        // view hears of it only when it actually changes.
        if (!c->selected) {
          c->selected = 1;
          c->tab_state = vesk_tab_selected;
          tab_changed(c);
        }
      } else {
        c->display_shown = false;
        const int before = c->tab_state;
        c->set_selected(false);
        if (c->tab_state != before) tab_changed(c);
      }
      c->tab_shown = flag;
    } else {
      c->display_shown = false;
      c->tab_shown = false;
    }
  }
  // The placeholder stands in only while shown and the visible group is empty.
  placeholder_shown = flag && visible_count() == 0;
  group_button_shown = flag;
  if (view) view->apply();
}

void vesk_channel_list::layout(int x, int y, int width, int height, int measured_width,
                               int text_height) {
  // Saved for relayout(); before any layout all are 0, and width 0 gives room 1.
  last_x = x;
  last_y = y;
  last_width = width;
  last_height = height;
  last_tab_width = measured_width;
  last_text_height = text_height;
  const int th = text_height;
  // At least 1, so an empty group does not divide by zero.
  const int n = std::max(1, visible_count());
  const int room = std::max(1, width - th - 5);
  group_button_rect = {x + room + 2, 2, th, th};
  // Example: width 400, text height 12, measured 108, 3 visible tabs: room 383, min(120, 125)
  // gives 120, so tabs sit at x+1, x+123 and x+245, and the group button at x+385. With 10 tabs,
  // 383/10 - 2 gives 36.
  int t = std::min(measured_width + th, room / n - 2);
  // A floor, so a crowded strip still gets tabs that hold their small button.
  tab_width = std::max(t, th + 4);
  placeholder_rect = {x + 1, y + 1, tab_width, th + 4};
  display_rect = {x, y + th + 5, width, std::max(1, height - th - 5)};
  int k = 0;
  for (const auto& channel : list) {
    if (channel->group != visible_group) continue;
    // Only tabs of the visible group move; the others keep their last rectangle.
    channel->tab_rect = {x + 1 + k * (tab_width + 2), y + 1, tab_width, th + 4};
    ++k;
  }
  if (view) view->apply();
}

void vesk_channel_list::relayout() {
  layout(last_x, last_y, last_width, last_height, last_tab_width, last_text_height);
}

// ---- pictures ------------------------------------------------------------------------------

void render_channel_tab_picture(vesk_bitmap& target, int tab_state,
                                const vesk_button_theme& theme, const vesk_glyph_set& font,
                                const char* label) {
  const int w = target.GetWidth();
  const int h = target.GetHeight();
  const vesk_color grey128{128, 128, 128}, grey192{192, 192, 192}, white{255, 255, 255},
      red{255, 0, 0}, black{0, 0, 0};
  // Unread and quiet differ only in text colour: red for unread, grey for quiet, both on theme
  // colour 18. Selected uses theme colours 3 and 4 with a white edge.
  vesk_color fill = theme.colors[18], text = grey192, edge = grey128;
  if (tab_state == vesk_tab_selected) {
    fill = theme.colors[3];
    text = theme.colors[4];
    edge = white;
  } else if (tab_state == vesk_tab_unread) {
    text = red;
  }
  fill_state_bitmap(target, fill, vesk_bevel_none);
  draw_button_label(target, font, label, text);
  // The bottom edge is left out so the tab joins its display below.
  draw_border_edges(target, w, h, vesk_border_left | vesk_border_top | vesk_border_right, &edge);
  // Drawn after the edges, so these single pixels override them.
  target.SetPixel(2, 1, edge);
  target.SetPixel(w - 3, 1, edge);
  target.SetPixel(0, 0, black);
  target.SetPixel(w - 1, 0, black);
}

void render_channel_button_picture(vesk_bitmap& target, bool pressed,
                                   const vesk_button_theme& theme) {
  const int w = target.GetWidth();
  const int h = target.GetHeight();
  // Normal: theme colour 3 with a white frame and a diagonal from top left to bottom right.
  // Pressed: colour 18, grey, and the other diagonal, both inset by 3 pixels.
  if (!pressed) {
    const vesk_color white{255, 255, 255};
    fill_state_bitmap(target, theme.colors[3], vesk_bevel_none);
    draw_frame_lines(target, white, w, h);
    target.DrawLine(3, 3, w - 4, h - 4, white);
  } else {
    const vesk_color grey{192, 192, 192};
    fill_state_bitmap(target, theme.colors[18], vesk_bevel_none);
    draw_frame_lines(target, grey, w, h);
    target.DrawLine(3, h - 4, w - 4, 3, grey);
  }
}
