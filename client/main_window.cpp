#include "client/main_window.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <cstdlib>
#include <string>

#include "client/automap_frame_place.h"
#include "client/config_files.h"
#include "client/config_folder_notice.h"
#include "client/exit_dialogs.h"
#include "client/font_bridge.h"
#include "client/game_host.h"
#include "client/main_layout.h"
#include "client/menu_table.h"
#include "client/soundpack_updater.h"
#include "client/text_convert.h"
#include "client/web_pages.h"
#include "display/automap_window.h"
#include "display/direction_pad.h"
#include "display/builtin_images.h"
#include "display/channel_window.h"
#include "display/button_bars.h"
#include "display/color_themes.h"
#include "display/focus_return.h"
#include "display/group_display.h"
#include "display/status_panels.h"
#include "display/glyph_font.h"
#include "display/main_display.h"
#include "display/mouse_events.h"
#include "display/textctrl.h"
#include "foundation/browser.h"
#include "foundation/log.h"
#include "net/server_main.h"
#include "sound/audio_output.h"
#include "sound/mixer.h"

vesk_mw* main_window = nullptr;
int main_window_constructed = 0;
int focus_restore_pending = 0;
int partial_line_ticks = 0;

namespace {

// Shows or hides a layout element (the direction pad, a button bar) by its slot, then
// places it there.
void place_button_bar(vesk_layout_element* element, const layout_slot& slot) {
  if (!element) return;
  element->set_visible(slot.shown);
  if (slot.placed)
    element->set_geometry(slot.rect.x, slot.rect.y, slot.rect.width, slot.rect.height);
}

// The URL the next tick opens, and its flag.
char pending_url[1024];
int pending_url_flag = 0;

}  // namespace

void open_url(const char* url) {
  const char* text = url ? url : "(null)";
  size_t length = strlen(text);
  if (length > sizeof pending_url - 1) length = sizeof pending_url - 1;
  memcpy(pending_url, text, length);
  pending_url[length] = '\0';
  vesk_log_at_level(2, "open_url() - '%s'.\n", pending_url);
  pending_url_flag = 1;
}

int transfer_focus_main(wxWindow* w) { return transfer_focus_main(w, main_window); }

vesk_mw::vesk_mw(const wxString& title, const wxPoint& position, const wxSize& size)
    : vesk_frame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE),
      tick_timer(this, tick_timer_id),
      popup_save_timer(this, popup_save_timer_id),
      ping_timer(this, ping_timer_id) {
  main_window = this;
  OConfig::set_listener(&options);

  // The panels, in this order.
  input_window = new vesk_input_window(this, wxID_ANY, "main input window", *this, input_keys);
  // The main output pane, with the toolkit's default id and an empty name.
  main_display = new vesk_main_display(this, wxID_ANY, "", *this);
  session.set_main_output(main_display);
  create_channels_and_popups();
  create_direction_pad();
  create_button_bars();
  create_status_panels();
  create_automap();
  add_config_tag(session.tags, config_tag_target);
  exit_dialogs = std::make_unique<vesk_exit_dialogs>(this, session, commands, *this);
  options.options_changed();
  create_menu_bar();
  // Its first showing lays the menu bar out at the frame's own width, not at the toolkit's
  // placeholder one.
  set_first_layout_size(*this);

  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVEBORDER));
  // The paint handler covers everything: no erase (and no device context for it) first.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  input_window->line_edit.set_font();
  focus_input_line();
  main_display->init_font(main_font);

  Bind(wxEVT_TIMER, &vesk_mw::OnTimer, this, tick_timer_id);
  Bind(wxEVT_TIMER, &vesk_mw::send_ping, this, ping_timer_id);
  Bind(wxEVT_TIMER, &vesk_mw::popup_save_tick, this, popup_save_timer_id);
  Bind(wxEVT_SIZE, &vesk_mw::OnResize, this);
  Bind(wxEVT_SHOW, &vesk_mw::show_handler, this);
  Bind(wxEVT_PAINT, &vesk_mw::repaint_handler, this);
  Bind(wxEVT_ERASE_BACKGROUND, &vesk_mw::erase_background_handler, this);
  bind_mouse_events(*this, &vesk_mw::mouse_handler, this);
  Bind(wxEVT_SET_FOCUS, &vesk_mw::focus_handler, this);
  Bind(wxEVT_CLOSE_WINDOW, &vesk_mw::close_handler, this);
  // A menu opened by a key (Alt+F) takes the keyboard while that key is down.
  Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
    input_window->line_edit.keyboard_lost();
    event.Skip();
  });
  // A popup or the map's frame lost the keyboard to another program or a dialog: the keys
  // down then come up there.
  on_handed_keyboard_lost([this] { input_window->line_edit.keyboard_lost(); });
  // The window manager, if any, places this window only before the X server maps it, after
  // its show event, and the menu bar is laid out at the frame's size after that: a map
  // frame shown with it over its client area follows once the events of the mapping are
  // handled.
  on_mapping(*this, [this] {
    CallAfter([this] {
      if (!destroyed) map_frame_place->parent_mapped();
    });
  });

  relayout();
  Refresh();

  main_window_constructed = 1;
  session.connection = std::make_unique<connection_holder>(&session, &session);
  // Without a usable output the client runs silent, and the option says so.
  if (OConfig::get_system_audio() && !::start_audio()) {
    vesk_log_at_level(2, "Warning in vesk_mw::delayed_initialization() - unable to open audio "
                         "path.  Disabling in config.\n");
    OConfig::SetSystemAudio(0);
  }
  show_config_folder_in_use(*this);
  session.start_packet_connection(0);
  tick_timer.Start(tick_ms);
  ping_timer.Start(ping_ms);
  popup_save_timer.Start(popup_save_ms);
}

vesk_mw::~vesk_mw() {
  tick_timer.Stop();
  popup_save_timer.Stop();
  ping_timer.Stop();
  OConfig::set_listener(nullptr);
  vesk_embedded_window::end_pacing();
}

void vesk_mw::OnTimer(wxTimerEvent&) { tick(); }
void vesk_mw::send_ping(wxTimerEvent&) { session.send_ping(); }
void vesk_mw::popup_save_tick(wxTimerEvent&) {
  popup_manager->save_window_positions();
  map_frame_place->store();
  save_system_config();
}

void vesk_mw::tick() {
  if (!main_window_constructed) {
    vesk_log_at_level(2, "vesk_mw::OnTimer() - constructor not finished?\n");
    return;
  }
  if (destroyed) {
    // The window went one tick ago and the process still runs: end it.
    vesk_log_at_level(2, "vesk_mw::shutdown - exit forced.\n");
    exit(0);
  }
  if (focus_restore_pending) {
    focus_restore_pending = 0;
    focus_input_line();
  }
  // All socket reading, parsing, tag dispatch and writing happens in this pass.
  vesk_server_main_loop_pass();
  tick_animations(tick_ms);
  if (session.playing() && session.client_status_due) commands.send_client_status();
  if (pending_output_flag) {
    begin_local_message();
    print_local(pending_output.text());
    repaint_main_output();
    pending_output_flag = 0;
    pending_output.clear();
  }
  if (pending_url_flag) {
    pending_url_flag = 0;
    launch_browser(pending_url);
  }
  // A prompt without a newline is handed to the line processing on the third tick that
  // finds it waiting.
  if (main_display->has_partial_line()) {
    if (++partial_line_ticks > 2) {
      main_display->flush_partial_line();
      partial_line_ticks = 0;
    }
  } else {
    partial_line_ticks = 0;
  }
  vesk_embedded_window::release_paced_repaints();
  if (exit_countdown > 0) {
    --exit_countdown;
    if (exit_countdown == 0) {
      vesk_log_at_level(2, "vesk_mw::shutdown - exit forced.\n");
      exit(0);
    }
  }
  if (exit_countdown == 1) {
    vesk_log_at_level(2, "vesk_mw::shutdown - requested exit\n");
    release_audio();
    shut_down_now();
  }
}

void vesk_mw::save_for_exit() {
  destroy_popups();
  map_frame_place->store();
  save_system_config();
  // The soundpack files placed since the updater last saved its manifest are recorded,
  // so the next start does not fetch them again.
  vesk_soundpack::stop_updater();
}

void vesk_mw::shut_down_now() {
  save_for_exit();
  destroyed = true;
  Destroy();
}

void vesk_mw::system_shutdown_handler() {
  vesk_log_at_level(2, "vesk_mw system_shutdown_handler.\n");
  exit_countdown = exit_ticks;
}

void vesk_mw::close_handler(wxCloseEvent& event) {
  if (event.CanVeto() && exit_countdown != 1) {
    event.Veto();
    exit_dialogs->verify_program_exit();
    return;
  }
  // A close that cannot wait for the countdown: save, run the library's shutdown hook and
  // go at once.
  tick_timer.Stop();
  save_for_exit();
  vesk_server_main_shutdown();
  destroyed = true;
  Destroy();
}

void vesk_mw::queue_output(const char* text) {
  pending_output.append(text);
  pending_output_flag = 1;
}

int vesk_mw::launch_browser(const char* url) {
  if (vesk_http_fork(url)) return 1;
  queue_output("\n\n");
  queue_output("Sorry, but I can't seem invoke the FireFox browser.  This is the only browser I "
               "currently trust.\n");
  queue_output("You can try to get to the link manually by going to:\n");
  queue_output("\n");
  queue_output(url ? url : "(null)");
  queue_output("\n\n");
  return 0;
}

void vesk_mw::rebuild_background(int force) {
  const wxSize client = GetClientSize();
  const int style = OConfig::get_theme_bg_setting();
  const int theme = OConfig::get_current_background_theme();
  const int old_width = background ? background->GetWidth() : -1;
  const int old_height = background ? background->GetHeight() : -1;
  if (!force && background && client.GetWidth() <= old_width &&
      client.GetHeight() <= old_height && style == last_background_style &&
      theme == last_background_theme) {
    return;
  }
  last_background_style = style;
  last_background_theme = theme;
  ++background_generation;
  background = std::make_unique<vesk_bitmap>(background_side(client.GetWidth(), old_width),
                                             background_side(client.GetHeight(), old_height));
  if (active_background_theme) {
    draw_background(*background, style, *active_background_theme);
  } else {
    background->Clear(vesk_color_black);
  }
}

std::string vesk_mw::main_web_page() { return web_page_url(*find_web_page(main_web_page_id)); }

void vesk_mw::repaint_handler(wxPaintEvent&) {
  if (!background) {
    vesk_log_at_level(2, "Error in vesk_mw::repaint_handler() - no background image?\n");
    return;
  }
  if (!logo_text_font.IsOk()) {
    logo_text_font = wxFont(9, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                            true);
    GetTextExtent(game_web_builtin_host, &logo_text_width, &logo_text_height, nullptr, nullptr,
                  &logo_text_font);
  }
  const wxSize client = GetClientSize();
  const int logo_width = logo_image ? logo_image->GetWidth() : 0;
  const int logo_height = logo_image ? logo_image->GetHeight() : 0;
  logo_area = place_logo(OConfig::get_current_layout(), client.GetWidth(), client.GetHeight(),
                         logo_width, logo_height, logo_text_width, logo_text_height);
  // The panels cover most of the window and paint themselves; GTK still hands their
  // areas to this handler whenever they change.
  const wxRegion region = uncovered_update_region(*this);
  if (region.IsEmpty()) return;

  // The background with the logo laid over it, as one picture of the client's size, made
  // again only when one of them changed.
  if (!background_picture || background_picture->GetWidth() != client.GetWidth() ||
      background_picture->GetHeight() != client.GetHeight() ||
      picture_generation != background_generation || picture_logo_x != logo_area.logo_x ||
      picture_logo_y != logo_area.logo_y) {
    background_picture = std::make_unique<vesk_bitmap>(std::max(client.GetWidth(), 1),
                                                       std::max(client.GetHeight(), 1));
    background_picture->DrawBitmapIgnoreAlpha(*background, 0, 0);
    if (logo_image)
      background_picture->DrawBitmapUseAlpha(*logo_image, logo_area.logo_x, logo_area.logo_y);
    picture_generation = background_generation;
    picture_logo_x = logo_area.logo_x;
    picture_logo_y = logo_area.logo_y;
  }
  background_copy.paint(*this, *background_picture, region, vesk_bitmap_damage());
  if (!region.Contains(wxRect(logo_area.address_x, logo_area.address_y, logo_text_width,
                              logo_text_height)))
    return;
  wxPaintDC dc(this);
  dc.SetFont(logo_text_font);
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
  dc.SetTextBackground(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVEBORDER));
  dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
  dc.DrawText(game_web_builtin_host, logo_area.address_x, logo_area.address_y);
}

void vesk_mw::erase_background_handler(wxEraseEvent&) {}

void vesk_mw::mouse_handler(wxMouseEvent& event) {
  event.Skip();
  if (!event.LeftDown()) return;
  // A click on the background or the logo gives the window the focus; typing goes on in
  // the input line.
  return_focus_to_input();
  if (logo_hit(logo_area, event.GetX(), event.GetY())) open_web_page(main_web_page_id);
}

void vesk_mw::focus_input_line() {
  if (input_window) input_window->SetFocus();
}

// A direct SetFocus from inside the toolkit's focus change does not hold under GTK: the
// input line takes it now and again on the next tick.
void vesk_mw::focus_handler(wxFocusEvent&) { return_focus_to_input(); }

void vesk_mw::show_handler(wxShowEvent& event) {
  event.Skip();
  shown_on_screen = event.IsShown();
  // A window on its way out (it hides as it goes) lays nothing out any more.
  if (!destroyed) relayout();
}

void vesk_mw::OnResize(wxSizeEvent& event) {
  event.Skip();
  if (!main_window_constructed) {
    vesk_log_at_level(2, "vesk_mw::OnResize() - windows bug triggered, constructor not yet "
                      "finished.  Ignoring.\n");
    return;
  }
  wxSize client = GetClientSize();
  if (client.GetWidth() == last_client_width && client.GetHeight() == last_client_height) {
    vesk_log_at_level(2, "vesk_mw::OnResize() - ignoring double resize.\n");
    return;
  }
  if (client.GetWidth() != 0 && client.GetHeight() != 0) {
    last_client_width = client.GetWidth();
    last_client_height = client.GetHeight();
  }
  relayout();
  Refresh();
}

void vesk_mw::relayout() {
  rebuild_background(0);
  wxSize client = GetClientSize();
  const bool sized = client.GetWidth() != 0 && client.GetHeight() != 0;
  main_layout_input in =
      main_layout_input_for(OConfig::current(), sized ? client.GetWidth() : last_client_width,
                            sized ? client.GetHeight() : last_client_height);
  in.fkey_bar_width = vesk_fkey_manager::get_width(layout_bottom_row_height);
  in.playing = session.playing();
  if (group_display) in.group_height = group_display->GetSize().GetHeight();
  if (automap) {
    in.automap_width = automap->get_width();
    in.automap_height = automap->get_height();
  }
  // The right column: the direction pad above the hint buttons, which share its width.
  if (direction_pad) {
    in.pad_width = direction_pad->get_width();
    in.pad_height = direction_pad->get_height();
  }
  const main_layout layout = compute_main_layout(in);
  place_automap(layout, in);
  place_button_bar(direction_pad.get(), layout.direction_pad);
  place_button_bar(hint_buttons.get(), layout.hint_buttons);
  place_button_bar(fkey_bar.get(), layout.fkey_bar);
  place_status_panels(layout);
  if (input_window && layout.input_window.placed) {
    const layout_rect& r = layout.input_window.rect;
    input_window->set_position_and_size(r.x, r.y, r.width, r.height);
  }
  place_channels_and_popups(layout);
  const layout_rect& m = layout.main_display.rect;
  main_display->set_position_and_size(m.x, m.y, m.width, m.height);
  main_display->follow_output();
}

// ---- the session's layout ------------------------------------------------------------

void vesk_mw::rebuild_layout() {
  attach_group_display();
  relayout();
  Refresh();
}

// ---- the hint buttons and the function-key bar ----------------------------------------

void vesk_mw::create_button_bars() {
  hint_buttons = std::make_unique<vesk_hint_buttons>(this, *this);
  fkey_bar = std::make_unique<vesk_fkey_manager>(this, *this);
  hint_buttons->add_tags(session.tags);
  fkey_bar->add_tags(session.tags);
}

void vesk_mw::set_function_keys_active(bool active) {
  if (fkey_bar) fkey_bar->set_active(active);
}

void vesk_mw::reset_hint_buttons(bool with_defaults) {
  if (!hint_buttons) return;
  hint_buttons->clear_all();
  if (with_defaults) hint_buttons->set_defaults();
}

// ---- channels and popups ---------------------------------------------------------------

void vesk_mw::create_channels_and_popups() {
  popup_manager = std::make_unique<vesk_popup_manager>(this, *this, popup_menu);
  popup_menu.attach(*popup_manager);
  channel_window = std::make_unique<vesk_channel_window>(this, *this);
  session.channels = &channel_window->list;
  session.find_popup_display = [this](const char* name) -> vesk_output_pane* {
    return popup_manager->find_display(name);
  };
  popup_manager->add_tags(session.tags);
}

void vesk_mw::place_channels_and_popups(const main_layout& layout) {
  if (!channel_window || !popup_manager) return;
  const layout_rect& c = layout.channel_window.rect;
  if (layout.channel_window.shown) channel_window->set_geometry(c.x, c.y, c.width, c.height);
  channel_window->set_visible(layout.channel_window.shown);
  const layout_rect& p = layout.popup_buttons.rect;
  if (layout.popup_buttons.shown) popup_manager->set_geometry(p.x, p.y, p.width, p.height);
  popup_manager->set_visible(layout.popup_buttons.shown);
}

void vesk_mw::destroy_popups() {
  // Nothing may write into a popup's display once it is gone.
  if (session.output_target != main_display) session.undivert_output();
  popup_manager->destroy_all_windows();
}

// ---- input line forwards ---------------------------------------------------------------

bool vesk_mw::input_shown() { return !input_window || input_window->line_edit.input_shown(); }
const command_history& vesk_mw::input_history() { return input_window->line_edit.history; }
void vesk_mw::begin_local_message() {
  main_display->follow_output();
  main_display->reset_color();
  main_display->write_text("\n");
}

// Client messages carry their own colour escapes, read apart from the server's stream.
void vesk_mw::print_local(const char* text) { main_display->write_client_text(text); }

void vesk_mw::set_title(const char* title) { SetTitle(wxString::From8BitData(title)); }

void vesk_mw::select_history_set(history_set set) {
  if (input_window) input_window->line_edit.select_history_set(set);
}

void vesk_mw::open_url(const char* url) { ::open_url(url); }

void vesk_mw::copy_to_selection(const char* text) {
  set_clipboard_data(wxString::FromAscii(text));
}

void vesk_mw::paste_into_input() {
  if (input_window) input_window->line_edit.manual_clipboard_paste();
}

void vesk_mw::return_focus_to_input() {
  focus_input_line();
  // Again on the next tick, after the toolkit has finished with the current event.
  focus_restore_pending = 1;
}

// The status bar's padlock shows a frozen main display.
void vesk_mw::follow_state_changed() {
  if (status_bar) status_bar->repaint();
}

void vesk_mw::show_input() {
  if (input_window) input_window->line_edit.show_input();
}
void vesk_mw::end_hidden_input() {
  if (input_window) input_window->line_edit.end_hidden_input();
}
void vesk_mw::hide_input() {
  if (input_window) input_window->line_edit.hide_input();
}

// ---- main display ----------------------------------------------------------------------

void vesk_mw::repaint_main_output() { main_display->refresh_display(); }
void vesk_mw::clear_main_output() { main_display->clear(); }
void vesk_mw::debug_fill_main_output() { main_display->debug_fill(); }

void vesk_mw::begin_output_batch() {
  main_display->model.output_pending = 0;
  channel_window->clear_update_flags();
}

void vesk_mw::end_output_batch() {
  if (main_display->model.output_pending) main_display->refresh_display();
  channel_window->refresh_updated_displays();
}

void vesk_mw::ring_bell() { wxBell(); }

bool vesk_mw::is_main_output_following() { return main_display->is_following(); }
void vesk_mw::play_click() {
  // The source hands itself to the mixer, which destroys it after playing.
  new vesk_click_source();
}

void vesk_mw::follow_main_output() { main_display->follow_output(); }
