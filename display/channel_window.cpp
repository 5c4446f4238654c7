/*
 * The toolkit side of the channel list: the window serves as the list's view, makes a tab and a
 * display for each channel, and copies the list's rectangles, states and visibility onto them in
 * apply(). Tabs and their small buttons replace the button's own mouse handling with handlers that
 * report left presses to the window. The window then changes the list, lays out again and shows.
 * Each channel record owns its widgets through channel_widgets, while the window owns the
 * placeholder tab, the blank display and the group button. A channel display redraws its top frame
 * lines with a gap under its tab.
 */
#include "display/channel_window.h"

#include <wx/tooltip.h>

#include <cstdio>

#include "display/color_themes.h"
#include "display/glyph_font.h"
#include "display/mouse_events.h"
#include "display/panel_host.h"
#include "display/textctrl.h"

namespace {

// The tabs and their buttons take every mouse event themselves, so they show no hover look
// and play no click sound.
template <typename T>
void take_mouse_events(T* button, void (T::*handler)(wxMouseEvent&)) {
  // wx matches Unbind by handler and object, hence the cast to the base pointer that the base
  // class bound with.
  for (const auto& type : mouse_event_types()) {
    button->Unbind(type, &vesk_image_button::mouse_handler,
                   static_cast<vesk_image_button*>(button));
    button->Bind(type, handler, button);
  }
}

// Each byte becomes one character, so server text is not decoded as UTF-8.
wxString server_text(const char* text) { return wxString::From8BitData(text); }

// A channel's tab and display; they go with its record.
struct channel_widgets : vesk_channel_widgets {
  vesk_channel_tab* tab = nullptr;
  vesk_channel_display* display = nullptr;
  // Runs when the channel record is freed; the small button is a child of the tab and goes with
  // it.
  ~channel_widgets() override {
    display->Destroy();
    tab->Destroy();
  }
};

// Every channel's widgets come from make_widgets, which makes a channel_widgets, so the cast
// holds; null when there are none.
channel_widgets* widgets_of(const vesk_channel& channel) {
  return static_cast<channel_widgets*>(channel.widgets.get());
}

}  // namespace

// ---- the buttons ---------------------------------------------------------------------------

vesk_channel_tab_button::vesk_channel_tab_button(wxWindow* parent, vesk_channel_window& window,
                                                 vesk_channel* channel)
    : vesk_text_button(parent, wxID_ANY, window.host), channel(channel), window(window) {
  // A null channel marks the group button.
  take_mouse_events(this, &vesk_channel_tab_button::mouse_handler);
}

// Two renders make all five pictures: the hover ones repeat their plain ones, and the disabled one
// repeats pressed. The size comes from the backing bitmap, so the button must be sized first.
void vesk_channel_tab_button::render_state_bitmaps() {
  if (!active_button_theme) return;
  vesk_bitmap scratch(backing_bitmap->GetWidth(), backing_bitmap->GetHeight());
  render_channel_button_picture(scratch, false, *active_button_theme);
  set_normal_bitmap(scratch);
  set_normal_hover_bitmap(scratch);
  render_channel_button_picture(scratch, true, *active_button_theme);
  set_pressed_bitmap(scratch);
  set_pressed_hover_bitmap(scratch);
  set_disabled_bitmap(scratch);
}

// A left press on the group button passes null, which the window takes as a group switch.
void vesk_channel_tab_button::mouse_handler(wxMouseEvent& event) {
  if (left_press(event)) window.tab_button_pressed(channel);
}

vesk_channel_tab::vesk_channel_tab(wxWindow* parent, vesk_channel_window& window,
                                   vesk_channel* channel)
    : vesk_text_button(parent, wxID_ANY, window.host), window(window) {
  small_button = new vesk_channel_tab_button(this, window, channel);
  take_mouse_events(this, &vesk_channel_tab::mouse_handler);
}

// Tab states equal button states, so setting the button state to tab_state picks the picture:
// selected shows normal, unread pressed, quiet disabled.
void vesk_channel_tab::render_state_bitmaps() {
  if (!status_font || !active_button_theme) return;
  vesk_bitmap scratch(backing_bitmap->GetWidth(), backing_bitmap->GetHeight());
  auto picture = [&](int tab_state) {
    render_channel_tab_picture(scratch, tab_state, *active_button_theme, *status_font,
                               label.c_str());
    return scratch;
  };
  set_normal_bitmap(picture(vesk_tab_selected));
  set_normal_hover_bitmap(picture(vesk_tab_selected));
  set_pressed_bitmap(picture(vesk_tab_unread));
  set_pressed_hover_bitmap(picture(vesk_tab_unread));
  set_disabled_bitmap(picture(vesk_tab_quiet));
}

// The small button is placed again after every move or resize of the tab.
void vesk_channel_tab::set_position_and_size(int x, int y, int width, int height) {
  vesk_text_button::set_position_and_size(x, y, width, height);
  place_small_button();
}

void vesk_channel_tab::set_size(int width, int height) {
  vesk_text_button::set_size(width, height);
  place_small_button();
}

void vesk_channel_tab::place_small_button() {
  const wxSize size = GetSize();
  const int side = size.GetHeight() - 6;
  // A square at the right end: a 120 x 16 tab gives side 10 at x 106, y 3.
  small_button->set_position_and_size(size.GetWidth() - size.GetHeight() + 2, 3, side, side);
}

void vesk_channel_tab::mouse_handler(wxMouseEvent& event) {
  if (left_press(event)) window.tab_pressed(this);
}

// ---- the display ---------------------------------------------------------------------------

vesk_channel_display::vesk_channel_display(wxWindow* parent, const wxString& name,
                                           panel_host& host, vesk_channel_tab* tab)
    : vesk_ansi_display(parent, wxID_ANY, name, host), tab(tab) {}

void vesk_channel_display::draw(vesk_bitmap& target) {
  vesk_ansi_display::draw(target);
  if (!tab) return;
  // The top lines again, with a gap under the tab, so the display opens towards it.
  const int W = target.GetWidth() - get_scrollbar_width();
  const int tx = tab->GetPosition().x - GetPosition().x;
  const int tw = tab->GetSize().GetWidth();
  // The frame colours depend on following and on the flash count.
  uint32_t inner = 0, outer = 0;
  vesk_ansi_display_frame_colors(model.following != 0, flash_count > 0, flash_count, &inner,
                                 &outer);
  const vesk_color background{0, 0, 0};
  // Clears the two top rows to black first, so the frame drawn by the base class does not show
  // through the gap.
  target.DrawLine(1, 1, W - 1, 1, background);
  target.DrawLine(0, 0, W, 0, background);
  // The colours are packed as 0xRRGGBB.
  const vesk_color in{(int)(inner >> 16 & 0xff), (int)(inner >> 8 & 0xff), (int)(inner & 0xff)};
  const vesk_color out{(int)(outer >> 16 & 0xff), (int)(outer >> 8 & 0xff), (int)(outer & 0xff)};
  // Example: a tab at tx 10, width 120 leaves row 0 unlit from 13 to 127 and row 1 from 12 to 128.
  target.DrawLine(1, 1, tx + 1, 1, in);
  target.DrawLine(tx + tw - 1, 1, W - 1, 1, in);
  target.DrawLine(0, 0, tx + 2, 0, out);
  target.DrawLine(tx + tw - 2, 0, W, 0, out);
}

// ---- the window ----------------------------------------------------------------------------

vesk_channel_window::vesk_channel_window(wxWindow* parent, panel_host& host)
    : vesk_layout_element(parent), host(host) {
  // Starts hidden; the group button and the placeholder tab are buttons without a channel.
  visible = 0;
  group_button = new vesk_channel_tab_button(parent, *this, nullptr);
  placeholder_tab = new vesk_channel_tab(parent, *this, nullptr);
  placeholder_tab->set_label("(no channel)");
  placeholder_tab->button.state = vesk_tab_selected;
  placeholder_tab->SetToolTip("There are no channels to display yet. When there are,\n"
                              "use the buttons here to switch between channels.");
  placeholder_tab->small_button->Hide();
  blank_display = new vesk_ansi_display(parent, wxID_ANY, "Blank Channel Tab", host);
  blank_display->init_font(main_font);
  blank_display->write_text(" \n(Tabbed channel window - messages from other players will "
                            "appear here.)\n");
  blank_display->SetToolTip("There are no channels to display yet. When\n"
                            "there are, they will be displayed here.");
  // Last, because apply() uses the placeholder tab, the blank display and the group button.
  list.show(false);
}

vesk_channel_window::~vesk_channel_window() {
  // Channel widgets go first, with their records, then the window's own.
  list.clear_channels();
  placeholder_tab->Destroy();
  blank_display->Destroy();
  group_button->Destroy();
}

std::unique_ptr<vesk_channel_widgets> vesk_channel_window::make_widgets(vesk_channel& channel,
                                                                        bool all) {
  auto widgets = std::make_unique<channel_widgets>();
  const wxString name = server_text(channel.name.c_str());
  // Tab and display start hidden until apply() shows them.
  widgets->tab = new vesk_channel_tab(parent, *this, &channel);
  widgets->tab->Hide();
  widgets->tab->set_label(channel.name.c_str());
  // The display keeps the tab to leave the gap under it.
  widgets->display = new vesk_channel_display(parent, name, host, widgets->tab);
  widgets->display->Hide();
  widgets->display->init_font(main_font);
  // Each channel keeps only its share of the main display's bound.
  widgets->display->model.set_scrollback_limits(vesk_channel_list::max_lines,
                                                vesk_channel_list::max_bytes);
  widgets->display->set_url_linking(url_linking);
  if (all) {
    widgets->tab->SetToolTip("Display of all channels combined.");
    widgets->display->SetToolTip("Display of all channels combined.");
    widgets->display->write_text(" \nTabbed display for all channels combined.\n");
  } else {
    // The name only as an argument, cut to what the buffer holds.
    char tip[200];
    // The name is at most 39 bytes, so the line fits the buffer.
    snprintf(tip, sizeof tip, "Tabbed display for channel '%s'.", channel.name.c_str());
    widgets->tab->SetToolTip(server_text(tip));
    widgets->display->SetToolTip(server_text(tip));
    widgets->display->write_text(" \nTabbed display for channel '");
    widgets->display->write_text(channel.name.c_str());
    widgets->display->write_text("'\n");
  }
  // Lets the list's feed reach this display.
  channel.display = widgets->display;
  return widgets;
}

void vesk_channel_window::tab_look_changed(vesk_channel& channel) {
  if (channel_widgets* w = widgets_of(channel)) {
    // The small button follows the tab state: unpressed only on the selected tab.
    w->tab->set_state(channel.tab_state);
    w->tab->small_button->set_state(channel.tab_state);
  }
}

void vesk_channel_window::apply() {
  const vesk_channel_rect& d = list.display_rect;
  for (const auto& channel : list.channels()) {
    channel_widgets* w = widgets_of(*channel);
    if (!w) continue;
    // Hidden tabs keep their place; every display shares the one display rectangle and only the
    // shown one repaints.
    if (channel->tab_shown) {
      const vesk_channel_rect& t = channel->tab_rect;
      w->tab->set_position_and_size(t.x, t.y, t.width, t.height);
    }
    w->display->set_position_and_size(d.x, d.y, d.width, d.height);
    w->tab->set_state(channel->tab_state);
    w->tab->small_button->set_state(channel->tab_state);
    w->tab->Show(channel->tab_shown);
    w->display->Show(channel->display_shown);
    if (channel->display_shown) w->display->repaint_display();
  }
  // The placeholder and blank display are placed even while hidden, so they are ready when shown.
  const vesk_channel_rect& p = list.placeholder_rect;
  placeholder_tab->set_position_and_size(p.x, p.y, p.width, p.height);
  placeholder_tab->Show(list.placeholder_shown);
  blank_display->set_position_and_size(d.x, d.y, d.width, d.height);
  blank_display->Show(list.placeholder_shown);
  const vesk_channel_rect& g = list.group_button_rect;
  group_button->set_position_and_size(g.x, g.y, g.width, g.height);
  group_button->set_state(list.group_button_state);
  group_button->Show(list.group_button_shown);
}

void vesk_channel_window::show(bool flag) { list.show(flag); }

void vesk_channel_window::layout(int lx, int ly, int lwidth, int lheight) {
  // 108 x 12 stands in when there is no status font.
  int tw = 108, th = 12;
  if (status_font) status_font->get_text_extent(vesk_channel_list::tab_measure_text, &tw, &th);
  list.layout(lx, ly, lwidth, lheight, tw, th);
}

void vesk_channel_window::relayout() { layout(x, y, width, height); }

// Every tab, small button, placeholder and group button renders its pictures again from the
// current theme and status font.
void vesk_channel_window::redraw() {
  for (const auto& channel : list.channels())
    if (channel_widgets* w = widgets_of(*channel)) {
      w->tab->render_state_bitmaps();
      w->tab->small_button->render_state_bitmaps();
    }
  placeholder_tab->render_state_bitmaps();
  group_button->render_state_bitmaps();
}

void vesk_channel_window::tab_pressed(vesk_channel_tab* tab) {
  // Found by label, which is the channel's name; the placeholder's label matches no channel, so
  // pressing it only shows again.
  list.select_channel(tab->label.c_str());
  // Clearing the highlight after selecting leaves the tab in the selected look.
  if (vesk_channel* channel = list.find_channel(tab->label.c_str())) {
    channel->set_highlight(false);
    tab_look_changed(*channel);
  }
  host.return_focus_to_input();
}

void vesk_channel_window::tab_button_pressed(vesk_channel* channel) {
  if (channel) {
    list.toggle_channel_group(channel);
  } else {
    list.switch_group();
  }
  // Needed because the visible count changes and the tab widths with it.
  relayout();
  show(visible != 0);
  host.return_focus_to_input();
}

template <typename F>
void vesk_channel_window::for_each_display(F&& visit) {
  for (const auto& channel : list.channels())
    if (channel_widgets* w = widgets_of(*channel)) visit(w->display);
}

void vesk_channel_window::clear_update_flags() {
  // Resets every display's pending flag; refresh_updated_displays then repaints only displays
  // whose flag has been set again.
  for_each_display([](vesk_channel_display* d) { d->model.output_pending = 0; });
}

void vesk_channel_window::refresh_updated_displays() {
  for_each_display([](vesk_channel_display* d) {
    if (d->model.output_pending) d->refresh_display();
  });
}

void vesk_channel_window::set_url_linking(bool on) {
  // Kept so displays made later start with the same setting.
  url_linking = on;
  for_each_display([&](vesk_channel_display* d) { d->set_url_linking(on); });
  blank_display->set_url_linking(on);
}

void vesk_channel_window::set_font(const vesk_glyph_font* font) {
  for_each_display([&](vesk_channel_display* d) { d->set_font(font); });
  blank_display->set_font(font);
}

vesk_ansi_display* vesk_channel_window::current_display() {
  // The blank display stands in when there is no current channel; a current channel without
  // widgets gives null.
  if (!list.current) return blank_display;
  channel_widgets* w = widgets_of(*list.current);
  return w ? w->display : nullptr;
}

bool vesk_channel_window::is_following() {
  vesk_ansi_display* d = current_display();
  // With no display, the window counts as following.
  return d ? d->is_following() : true;
}

void vesk_channel_window::set_following(bool follow) {
  vesk_ansi_display* d = current_display();
  if (!d) return;
  if (follow) {
    d->follow_if_frozen();
  } else {
    d->freeze_if_following();
  }
}

void vesk_channel_window::clear_selection() {
  if (vesk_ansi_display* d = current_display()) d->model.textctrl.clear_selection();
}
