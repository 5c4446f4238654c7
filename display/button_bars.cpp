/*
 * Binds the button-bar rules to toolkit windows. Each function-key button keeps its label, derived
 * command and caption, wraps the label to its current width and renders five state pictures. The
 * bar creates eight of these buttons, places them in a row and routes the "bf" tags to them. The
 * hint column holds twelve command buttons that the "b" and "bclear" tags fill or empty. After any
 * change while visible, it places only the enabled ones again, grouping consecutive runs. Fonts
 * and the button theme must exist before render draws anything.
 */
#include "display/button_bars.h"

#include <cstdio>

#include "display/glyph_font.h"
#include "display/tag_router.h"
#include "foundation/log.h"

// ---- function-key buttons --------------------------------------------------------------

vesk_fkey_button::vesk_fkey_button(wxWindow* parent, int button_number, panel_host& host)
    : vesk_image_button(parent, button_number, host), number(button_number) {
  Bind(wxEVT_BUTTON, &vesk_fkey_button::button_handler, this);
  // Runs set_label with no text, which also builds the command and caption from the number;
  // without it they would stay empty until the first tag.
  clear_label();
}

void vesk_fkey_button::set_label(const char* text, bool is_active) {
  label.assign(text ? text : "");
  // Labels longer than 400 characters are cut before wrapping.
  if (label.size() > max_label_length) label.resize(max_label_length);
  char word[16];
  // Button 3 gives the command "f03" and the caption "F3"; sixteen bytes hold either for any
  // number 1..8.
  snprintf(word, sizeof word, "f%02d", number);
  command = word;
  snprintf(word, sizeof word, "F%d", number);
  caption = word;
  active = is_active;
  // Wrapping comes first because render draws the lines it leaves.
  wrap_label();
  render();
}

void vesk_fkey_button::set_active(bool is_active) {
  active = is_active;
  render();
}

void vesk_fkey_button::size_changed(bool /*new_bitmap*/) {
  wrap_label();
  render();
}

void vesk_fkey_button::wrap_label() {
  // Cleared first so an empty label or a missing font leaves no lines from an earlier label.
  lines = fkey_label_lines{};
  if (!label.empty() && status_font)
    lines = wrap_fkey_label(*status_font, label, backing_bitmap->GetWidth());
}

void vesk_fkey_button::render() {
  if (!status_font || !ui_font || !active_button_theme) return;
  // One scratch bitmap serves all five pictures; render_fkey_picture begins with a full fill, so
  // nothing of the previous picture remains.
  vesk_bitmap scratch(backing_bitmap->GetWidth(), backing_bitmap->GetHeight());
  auto picture = [&](vesk_button_picture which) {
    render_fkey_picture(scratch, fkey_button_look(which, active), *active_button_theme,
                        *ui_font, *status_font, caption.c_str(), active ? &lines : nullptr);
    return scratch;
  };
  set_pressed_bitmap(picture(vesk_button_picture::pressed));
  set_pressed_hover_bitmap(picture(vesk_button_picture::pressed_hover));
  set_normal_bitmap(picture(vesk_button_picture::normal));
  set_normal_hover_bitmap(picture(vesk_button_picture::normal_hover));
  set_disabled_bitmap(picture(vesk_button_picture::disabled));
}

void vesk_fkey_button::button_handler(wxCommandEvent& /*event*/) {
  // Outside the playing phase a click sends nothing but still returns the focus and follows the
  // main output.
  if (host.phase() == connection_phase::playing) host.send_command(command.c_str(), false);
  host.return_focus_to_input();
  host.follow_main_output();
}

// ---- the function-key bar --------------------------------------------------------------

vesk_fkey_manager::vesk_fkey_manager(wxWindow* parent, panel_host& host)
    : vesk_layout_element(parent) {
  for (int i = 0; i < fkey_button_count; ++i)
    buttons[i] = new vesk_fkey_button(parent, i + 1, host);
}

void vesk_fkey_manager::show(bool shown) {
  for (vesk_fkey_button* button : buttons) button->Show(shown);
}

// The width is ignored; with a bar height of 30 each side is 25, so button index 2 sits at left +
// 59, top + 3.
void vesk_fkey_manager::layout(int left, int top, int /*width*/, int bar_height) {
  for (int i = 0; i < fkey_button_count; ++i) {
    const vesk_button_place place = fkey_button_place(i, left, top, bar_height);
    buttons[i]->set_position_and_size(place.x, place.y, place.width, place.height);
  }
}

void vesk_fkey_manager::redraw() {
  for (vesk_fkey_button* button : buttons) button->render();
}

void vesk_fkey_manager::set_active(bool active) {
  for (vesk_fkey_button* button : buttons) button->set_active(active);
}

void vesk_fkey_manager::setup_button(const char* tag, const char* data) {
  const fkey_tag request = parse_fkey_tag(tag, data);
  switch (request.kind) {
    case fkey_tag::bogus:
      vesk_log_at_level(2, "Warning in vesk_fkey_manager::setup_button(), requested button "
                           "number %d is bogus.  Ignoring.\n",
                        request.number);
      break;
    // parse_fkey_tag gives clear or set only for numbers 1..8, so the index is 0..7.
    case fkey_tag::clear: buttons[request.number - 1]->clear_label(); break;
    case fkey_tag::set:
      buttons[request.number - 1]->set_label(request.label.c_str(), true);
      break;
    case fkey_tag::ignore: break;
  }
}

void vesk_fkey_manager::add_tags(tag_router& tags) {
  tags.add_numbered("bf", [this](const char* tag, long, const char* data, int) {
    setup_button(tag, data);
  });
}

void vesk_fkey_manager::clear_buttons() {
  for (vesk_fkey_button* button : buttons) button->clear_label();
}

// ---- the hint buttons ------------------------------------------------------------------

vesk_hint_buttons::vesk_hint_buttons(wxWindow* parent, panel_host& host)
    : vesk_layout_element(parent) {
  for (vesk_command_button*& button : buttons) button = new vesk_command_button(parent, host);
}

void vesk_hint_buttons::show(bool shown) {
  if (shown) {
    // layout ignores its arguments and places buttons only while the element is visible.
    layout(x, y, width, height);
  } else {
    for (vesk_command_button* button : buttons) button->Show(false);
  }
}

void vesk_hint_buttons::layout(int, int, int, int) {
  if (visible) place_buttons();
}

void vesk_hint_buttons::redraw() {
  for (vesk_command_button* button : buttons) button->render_state_bitmaps();
}

void vesk_hint_buttons::clear_all() {
  for (vesk_command_button* button : buttons) button->set_command("", nullptr, false);
  if (visible) place_buttons();
}

void vesk_hint_buttons::set_defaults() {
  auto client_button = [](vesk_command_button* button, const char* label, const char* command) {
    button->set_command(label, command, true);
    button->set_active(true);
    // Marks these as the client's own commands; setup_button marks server-set ones.
    button->server_made = false;
  };
  client_button(buttons[0], "Connect", "connect");
  client_button(buttons[hint_button_count - 1], "Quit", "quit");
}

void vesk_hint_buttons::setup_button(const char* tag, const char* data) {
  const hint_tag request = parse_hint_tag(tag, data);
  if (request.kind == hint_tag::bogus) {
    vesk_log_at_level(2, "Warning in vesk_hint_buttons::setup_button(), requested button "
                         "number %d is bogus.  Ignoring.\n",
                      request.number);
    return;
  }
  if (request.kind == hint_tag::ignore) return;
  vesk_command_button* button = buttons[request.number - 1];
  const bool in_use = !request.command.empty();
  // Without a command the label is dropped too and the button disabled, so data "Look" with no
  // line feed empties that button.
  button->set_command(in_use ? request.label.c_str() : "", request.command.c_str(), in_use);
  button->set_active(in_use);
  // The server made this command: a click sends it to the server and nowhere else.
  button->server_made = true;
  // Placing again drops disabled buttons from the column and regroups the runs.
  if (visible) place_buttons();
}

void vesk_hint_buttons::reset_all() {
  for (vesk_command_button* button : buttons) button->reset();
  if (visible) place_buttons();
}

void vesk_hint_buttons::add_tags(tag_router& tags) {
  tags.add_numbered("b", [this](const char* tag, long, const char* data, int) {
    setup_button(tag, data);
  });
  tags.add("bclear", [this](const char*, int) { reset_all(); });
}

void vesk_hint_buttons::flash_all() {
  for (vesk_command_button* button : buttons) button->start_flash();
}

void vesk_hint_buttons::place_buttons() {
  bool in_use[hint_button_count];
  for (int i = 0; i < hint_button_count; ++i)
    in_use[i] = buttons[i]->button.state != vesk_button_disabled;
  vesk_button_place places[hint_button_count];
  // With y 0 and buttons 1, 2 and 4 in use, they land at 16, 49 and 98: the gap before button 4
  // adds 16.
  place_hint_buttons(in_use, x, y, places);
  for (int i = 0; i < hint_button_count; ++i) {
    vesk_command_button* button = buttons[i];
    if (!in_use[i]) {
      button->Show(false);
      continue;
    }
    button->Show(true);
    button->set_position_and_size(places[i].x, places[i].y, places[i].width, places[i].height);
    button->repaint();
  }
}
