// The main window as the parser's sink: server text, the tags and output diversion.
#include "client/main_window.h"

#include "client/config_files.h"
#include "client/server_tags.h"
#include "display/main_display.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "net/server_main.h"

// ---- server output and tags ------------------------------------------------------------

void vesk_mw::begin_server_output() { main_display->model.output_pending = 0; }

void vesk_mw::server_output(const char* bytes, int count) {
  output_target->display_socket_data(bytes, count);
}

void vesk_mw::end_server_output() {
  if (main_display->model.output_pending) main_display->refresh_display();
}

void vesk_mw::no_handler(const char* tag) {
  vesk_log_at_level(2,
      "Warning in vesk_mw::process_tagged_data(), no handler for tag '%s'.\n", tag);
}

void vesk_mw::process_tagged_data(const char* tag, const char* data, int /*length*/) {
  if (!tag) return;
  if (!data) data = "";
  switch (lookup_server_tag(tag)) {
    case server_tag::login: login(data); break;
    case server_tag::dirs: dirs(data); break;
    case server_tag::event: server_event(data); break;
    case server_tag::append: append_output(data); break;
    case server_tag::unappend: unappend_output(); break;
    case server_tag::divert: divert_output(data); break;
    case server_tag::undivert: undivert_output(); break;
    case server_tag::uuid: set_uuid(data); break;
    case server_tag::sound:
      // Ignored while sound is off; the soundpack takes it once it exists.
      if (OConfig::get_system_audio()) no_handler(tag);
      break;
    default:
      // Unknown names, and the tags whose receivers (automap, group, vitals, popups,
      // channels, buttons, status bar, server configuration) are not built yet.
      no_handler(tag);
      break;
  }
}

void vesk_mw::login(const char* data) {
  if (data[0]) {
    char name[vesk_fixed_string::max_length + 1];
    int n = 0;
    while (data[n] && data[n] != '\n' && n < vesk_fixed_string::max_length) {
      name[n] = data[n];
      ++n;
    }
    name[n] = '\0';
    SetTitle(wxString("Quendris - Player ") + wxString::From8BitData(name));
    OConfig::select_config(name);
  }
  login_time = (int)time(nullptr);
  connection_state = 2;
  if (input_window) input_window->line_edit.select_history_set(2);
  show_automap();
  show_status_bar(OConfig::get_status_bar() != 0);
  show_sky_bar(OConfig::get_sky_bar() != 0);
  show_status_display(OConfig::get_hpbar_enable() || OConfig::get_exp_display());
  set_status_display_bar(status_bar_kind::enemy, OConfig::get_enemy_hpbar_enable());
  set_status_display_bar(status_bar_kind::exp, OConfig::get_exp_display());
  set_status_display_bar(status_bar_kind::hp, OConfig::get_hpbar_enable());
  show_input();
  relayout();
  Refresh();
  client_status_due = 1;
}

void vesk_mw::dirs(const char* data) {
  if (word_equal(data, "on")) {
    direction_buttons_enabled = 1;
  } else if (word_equal(data, "off")) {
    direction_buttons_enabled = 0;
  } else vesk_log_at_level(2, "Warning in vesk_mw::process_tagged_data(), bad dirs string '%s'.\n", data);
  int code = 0;
  if (parse_exits_code(next_arg(data), &code)) exits_code = code;
}

void vesk_mw::server_event(const char* data) {
  if (strcmp(data, "newcreate") == 0) {
    connection_state = 1;
  } else if (strcmp(data, "logoff") == 0) {
    connection_state = 3;
  } else if (word_equal(data, "colorflash") && !OConfig::get_colorflash_enable()) {
    // Colour flashes are switched off.
  } else if (vesk_debug_level >= 2) {
    // Also "colorflash" and "qvpong", whose receivers (the pane's colour flashes, the
    // status bar's ping) are not built yet.
    vesk_client_debug_printf(
        "Warning in vesk_mw::process_tagged_data(), got unhandled event '%s'.\n", data);
  }
}

// ---- output diversion ------------------------------------------------------------------

// No popup window exists yet, so every popup name is unknown.
void vesk_mw::divert_output(const char* /*popup_name*/) { report_unknown_popup(); }
void vesk_mw::append_output(const char* /*popup_name*/) { report_unknown_popup(); }

void vesk_mw::undivert_output() {
  output_target->repaint_display();
  const int position = output_target->get_scroll_position();
  output_target->resume_updates();
  output_target->set_scroll_position(position);
  output_target = main_display;
}

void vesk_mw::unappend_output() {
  output_target->repaint_display();
  output_target->scroll_to_end();
  output_target = main_display;
}

void vesk_mw::report_unknown_popup() {
  output_target = main_display;
  main_display->reset_color();
  main_display->write_text("\n");
  main_display->write_text("Sorry, no popup window by that name has been defined.\n");
  main_display->write_text("\n");
  main_display->refresh_display();
}

// ---- parser sink -----------------------------------------------------------------------

void vesk_mw::ring_bell() { wxBell(); }
