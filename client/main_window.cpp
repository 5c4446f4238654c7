#include "client/main_window.h"

#include <wx/settings.h>
#include <wx/utils.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "client/client_status.h"
#include "client/command_processor.h"
#include "client/game_host.h"
#include "client/config_files.h"
#include "client/log_sink.h"
#include "client/main_layout.h"
#include "client/server_tags.h"
#include "display/animation.h"
#include "display/color_themes.h"
#include "display/glyph_font.h"
#include "display/main_display.h"
#include "display/panel_hooks.h"
#include "foundation/browser.h"
#include "foundation/clock.h"
#include "foundation/logfile.h"
#include "foundation/text.h"
#include "net/server_main.h"

vesk_mw* main_window = nullptr;
int main_window_constructed = 0;
int focus_restore_pending = 0;
int partial_line_ticks = 0;

namespace {

// The URL the next tick opens, and its flag.
char pending_url[1024];
int pending_url_flag = 0;

bool open_debug_logfile() {
  vesk_client_try_open_debug_logfile();
  return vesk_client_debug_logfile_is_open();
}

void debug2(const char* text) {
  if (vesk_debug_level >= 2) vesk_client_debug_printf("%s", text);
}

}  // namespace

void open_url(const char* url) {
  const char* text = url ? url : "(null)";
  size_t length = strlen(text);
  if (length > sizeof pending_url - 1) length = sizeof pending_url - 1;
  memcpy(pending_url, text, length);
  pending_url[length] = '\0';
  if (vesk_debug_level >= 2) vesk_client_debug_printf("open_url() - '%s'.\n", pending_url);
  pending_url_flag = 1;
}

vesk_mw::vesk_mw(const wxString& title, const wxPoint& position, const wxSize& size)
    : vesk_frame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE),
      tick_timer(this, tick_timer_id),
      popup_save_timer(this, popup_save_timer_id) {
  main_window = this;
  OConfig::set_listener(this);

  // The panels, in this order.
  input_window = new vesk_input_window(this, wxID_ANY, "main input window");
  // The main output pane, with the toolkit's default id and an empty name.
  main_display = new vesk_main_display(this, wxID_ANY, "");
  output_target = main_display;
  panel_hooks.open_url = open_url;
  panel_hooks.connection_state = [] { return main_window ? main_window->connection_state : 0; };

  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVEBORDER));
  input_window->line_edit.set_font();
  input_window->SetFocus();
  main_display->init_font(main_font);

  Bind(wxEVT_TIMER, &vesk_mw::on_tick_timer, this, tick_timer_id);
  Bind(wxEVT_TIMER, &vesk_mw::on_popup_save_timer, this, popup_save_timer_id);
  Bind(wxEVT_SIZE, &vesk_mw::OnResize, this);
  Bind(wxEVT_CLOSE_WINDOW, &vesk_mw::close_handler, this);

  relayout();
  Refresh();

  main_window_constructed = 1;
  connection = new connection_holder(this, this);
  start_packet_connection(0);
  tick_timer.Start(tick_ms);
  popup_save_timer.Start(popup_save_ms);
}

vesk_mw::~vesk_mw() {
  tick_timer.Stop();
  popup_save_timer.Stop();
  panel_hooks.open_url = nullptr;
  panel_hooks.connection_state = nullptr;
  OConfig::set_listener(nullptr);
}

void vesk_mw::on_tick_timer(wxTimerEvent&) { tick(); }
void vesk_mw::on_popup_save_timer(wxTimerEvent&) { popup_save_tick(); }

void vesk_mw::popup_save_tick() { save_system_config(); }

void vesk_mw::tick() {
  if (!main_window_constructed) {
    debug2("vesk_mw::OnTimer() - constructor not finished?\n");
    return;
  }
  if (destroyed) {
    // The window went one tick ago and the process still runs: end it.
    debug2("vesk_mw::shutdown - exit forced.\n");
    exit(0);
  }
  if (focus_restore_pending) {
    focus_restore_pending = 0;
    if (input_window) input_window->SetFocus();
  }
  // All socket reading, parsing, tag dispatch and writing happens in this pass.
  vesk_server_main_loop_pass();
  tick_animations(tick_ms);
  if (connection_state == 2 && client_status_due) send_client_status();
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
  if (exit_countdown > 0) {
    --exit_countdown;
    if (exit_countdown == 0) {
      debug2("vesk_mw::shutdown - exit forced.\n");
      exit(0);
    }
  }
  if (exit_countdown == 1) {
    debug2("vesk_mw::shutdown - requested exit\n");
    shut_down_now();
  }
}

void vesk_mw::shut_down_now() {
  save_system_config();
  destroyed = true;
  Destroy();
}

void vesk_mw::system_shutdown_handler() {
  debug2("vesk_mw system_shutdown_handler.\n");
  exit_countdown = exit_ticks;
}

void vesk_mw::close_handler(wxCloseEvent& event) {
  if (event.CanVeto() && exit_countdown != 1) {
    event.Veto();
    system_shutdown_handler();
    return;
  }
  tick_timer.Stop();
  shut_down_now();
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

void vesk_mw::OnResize(wxSizeEvent& event) {
  event.Skip();
  if (!main_window_constructed) {
    debug2("vesk_mw::OnResize() - windows bug triggered, constructor not yet finished.  "
           "Ignoring.\n");
    return;
  }
  wxSize client = GetClientSize();
  if (client.GetWidth() == last_client_width && client.GetHeight() == last_client_height) {
    debug2("vesk_mw::OnResize() - ignoring double resize.\n");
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
  wxSize client = GetClientSize();
  main_layout_input in;
  in.width = client.GetWidth();
  in.height = client.GetHeight();
  if (in.width == 0 || in.height == 0) {
    in.width = last_client_width;
    in.height = last_client_height;
  }
  in.current_layout = OConfig::get_current_layout();
  in.direction_button_enable = OConfig::get_direction_button_enable();
  in.hint_button_enable = OConfig::get_hint_button_enable();
  in.automap_docked = OConfig::get_automap_docked();
  in.automap_display = OConfig::get_automap_display();
  in.group_status_display = OConfig::get_group_status_display();
  in.fkey_button_display = OConfig::get_fkey_button_display();
  in.popup_display = OConfig::get_popup_display();
  in.status_bar = OConfig::get_status_bar();
  in.input_height = OConfig::get_input_height();
  in.hpbar_enable = OConfig::get_hpbar_enable();
  in.exp_display = OConfig::get_exp_display();
  in.enemy_hpbar_enable = OConfig::get_enemy_hpbar_enable();
  in.playing = connection_state == 2;
  in.channel_window_enable = OConfig::get_channel_window_enable();
  in.channel_window_height = OConfig::get_channel_window_height();
  const main_layout layout = compute_main_layout(in);
  if (input_window && layout.input_window.placed) {
    const layout_rect& r = layout.input_window.rect;
    input_window->set_position_and_size(r.x, r.y, r.width, r.height);
  }
  const layout_rect& m = layout.main_display.rect;
  main_display->set_position_and_size(m.x, m.y, m.width, m.height);
  main_display->follow_output();
}

// ---- server output and tags ------------------------------------------------------------

void vesk_mw::begin_server_output() { main_display->model.output_pending = 0; }

void vesk_mw::server_output(const char* bytes, int count) {
  output_target->display_socket_data(bytes, count);
}

void vesk_mw::end_server_output() {
  if (main_display->model.output_pending) main_display->refresh_display();
}

void vesk_mw::no_handler(const char* tag) {
  if (vesk_debug_level >= 2)
    vesk_client_debug_printf(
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
  } else if (vesk_debug_level >= 2) {
    vesk_client_debug_printf("Warning in vesk_mw::process_tagged_data(), bad dirs string '%s'.\n",
                             data);
  }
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

// ---- configuration listener ------------------------------------------------------------

void vesk_mw::set_menu_check(int, bool) {}
void vesk_mw::mark_client_status_due() { client_status_due = 1; }
bool vesk_mw::playing() { return connection_state == 2; }

void vesk_mw::rebuild_layout() {
  relayout();
  Refresh();
}

void vesk_mw::theme_changed(bool) {
  switch_color_themes(OConfig::get_current_theme(), OConfig::get_current_background_theme());
  relayout();
  Refresh();
}

void vesk_mw::apply_main_font() { main_display->set_font(main_font); }

void vesk_mw::apply_scrollbar_option() {
  main_display->follow_output();
  main_display->redo_layout();
}

// The panels these act on are not part of the window yet.
void vesk_mw::apply_ui_font() {}
bool vesk_mw::start_audio() { return false; }
void vesk_mw::stop_audio() {}
void vesk_mw::show_status_bar(bool) {}
void vesk_mw::show_sky_bar(bool) {}
void vesk_mw::set_status_display_bar(status_bar_kind, int) {}
void vesk_mw::show_status_display(bool) {}
void vesk_mw::hide_group_display() {}
void vesk_mw::show_channel_window(bool) {}
void vesk_mw::set_automap_cell_size(int) {}
void vesk_mw::enable_map_size_items(bool) {}
void vesk_mw::show_automap() {}

// ---- command processor -----------------------------------------------------------------

void vesk_mw::process_command(const char* text, int echo) {
  if (!text) text = "";
  last_command_time = int(vesk_gettimeofday_seconds());

  if (echo == 1 && (!input_window || input_window->line_edit.input_shown())) {
    std::string lines;
    build_command_echo(lines, text, OConfig::get_local_echo(), OConfig::get_cmd_separator());
    print_local(lines.c_str());
    repaint_main_output();
  }

  const char* argument = next_arg(text);
  switch (match_control_command(text, connection_state == 2)) {
    case control_command::commands: show_control_commands(); return;
    case control_command::history: show_command_history(); return;
    case control_command::break_line: send_break(); return;
    case control_command::quit: system_shutdown_handler(); return;
    case control_command::echo:
      print_local("\n");
      if (argument) print_local(argument);
      repaint_main_output();
      return;
    case control_command::debuglevel: debuglevel_command(argument); return;
    case control_command::debugfilename: debugfilename_command(argument); return;
    case control_command::colorflash:
      if (!argument) {
        print_local("\x1b[0m");
        print_local("\n");
        print_local("\nSyntax");
        print_local("\n//colorflash <startcolor> <endcolor> <duration> [<color> <duration>] ...");
        print_local("\n");
        print_local("\nFor example:");
        print_local("\n//colorflash ff0000 ffff00 40 00ff00 40 00ffff 40 0000ff 40 000000 40");
        print_local("\n");
        repaint_main_output();
        return;
      }
      break;
    default: break;
  }
  switch (match_control_command(text, connection_state == 2)) {
    case control_command::disconnect: disconnect("Disconnecting."); return;
    case control_command::clear:
      main_display->clear();
      repaint_main_output();
      return;
    case control_command::ping: send_ping(); return;
    // Their receivers (the keyboard and about reports of the menus, the channel window,
    // the tag dispatcher and the main display's debug fill) are not part of the window
    // yet; the words stay the client's own and never reach the server.
    case control_command::help:
    case control_command::version:
    case control_command::chanclear:
    case control_command::debugfill:
    case control_command::icons:
    case control_command::soundtest:
    case control_command::colorflash: return;
    default: break;
  }

  if (is_connected()) {
    send_to_server(text);
    return;
  }
  int port = 0;
  switch (match_offline_word(text, &port)) {
    case offline_word::packet_connect: start_packet_connection(port); return;
    case offline_word::tls_connect: start_tls_connection(port); return;
    case offline_word::quit: system_shutdown_handler(); return;
    case offline_word::none: return;
  }
}

void vesk_mw::show_control_commands() {
  static const char* const lines[] = {
      "\n",
      "\nOvrelin Control Commands -------------------------------",
      "\n//commands               - this help screen",
      "\n//help                   - show keyboard shortcuts",
      "\n//version                - show client/server versions",
      "\n//break                  - send TTY *break*",
      "\n//history                - show recent client history",
      "\n//ping                   - check/update ping time",
      "\n//debug                  - display/change debug level",
      "\n//debugfile              - change name of debug file",
      "\n//cclear                 - quick clear of channel windows",
      "\n//clear                  - quick clear of all backscroll",
      "\n//quit                   - quick program exit",
      "\n//disconnect             - quick disconnect",
      "\n",
      "\nCommands Used While Disconnected -----------------------",
      "\nconnect <port>           - connect on a specified port",
      "\nquit                     - quick program exit",
      "\n",
  };
  print_local("\x1b[0m");
  for (const char* line : lines) print_local(line);
  repaint_main_output();
}

void vesk_mw::show_debug_state() {
  print_local("\n");
  const char* name = vesk_client_get_debug_logfile_name();
  if (vesk_client_debug_logfile_open_failed()) {
    print_local("\n");
    print_local("Debug logging is currently DISABLED - unable to open debug file.\n");
    print_local("The failed filename is:  ");
    if (name) print_local(name);
    print_local("\n");
  } else {
    char line[80];
    snprintf(line, sizeof line, "The current debug level is:     %d\n", vesk_debug_level);
    print_local(line);
    print_local("The current debug filename is:  ");
    if (name) print_local(name);
  }
  print_local("\n");
  repaint_main_output();
}

void vesk_mw::debuglevel_command(const char* argument) {
  if (!argument) {
    show_debug_state();
    print_local("\n");
    print_local("To change the debug level, you must give a number between 0 and 3.\n");
    print_local("\n");
    repaint_main_output();
    return;
  }
  int old_level = vesk_debug_level;
  int level = 0;
  if (!text_to_int(argument, &level)) level = 0;
  vesk_debug_level = level;
  char line[96];
  snprintf(line, sizeof line, "Debug level changed from %d to %d.\n", old_level, level);
  print_local("\n");
  print_local(line);
  print_local("\n");
  repaint_main_output();
}

void vesk_mw::debugfilename_command(const char* argument) {
  if (!argument) {
    show_debug_state();
    print_local("\n");
    print_local("You must give a filename to change the debug file.\n");
    print_local("\n");
    repaint_main_output();
    return;
  }
  vesk_fixed_string old_name;
  if (const char* name = vesk_client_get_debug_logfile_name()) old_name.append(name);
  if (vesk_client_debug_logfile_is_open()) vesk_client_debug_logfile_close();
  vesk_client_set_debug_logfile_name(argument);
  const char* message;
  if (open_debug_logfile()) {
    message = "Debug logfile changed.\n";
  } else if (old_name.length() > 0) {
    vesk_client_set_debug_logfile_name(old_name.text());
    message = open_debug_logfile()
                  ? "Unable to open new logfile, old logfile not changed.\n"
                  : "Unable to open new logfile, and could not re-open old logfile.  No "
                    "logfile currently set.\n";
  } else {
    message = "Unable to open logfile.  Please try again with a different name/path.\n";
  }
  print_local("\n");
  print_local(message);
  print_local("\n");
  repaint_main_output();
}

void vesk_mw::send_client_status() {
  client_status_due = 0;
  vesk_fixed_string line;
  build_client_status_line(line, get_voting_reminders());
  process_command(line.text(), 0);
}

// ---- input line forwards ---------------------------------------------------------------

void vesk_mw::show_command_history() {
  if (input_window) input_window->line_edit.show_history();
}
void vesk_mw::begin_local_message() {
  main_display->follow_output();
  main_display->reset_color();
  main_display->write_text("\n");
}

// Client messages carry their own colour escapes.
void vesk_mw::print_local(const char* text) {
  if (text) main_display->display_socket_data(text, int(strlen(text)));
}

void vesk_mw::show_input() {
  if (input_window) input_window->line_edit.show_input();
}
void vesk_mw::hide_input() {
  if (input_window) input_window->line_edit.hide_input();
}

void vesk_mw::grow_input_window() {
  OConfig::set_input_height(OConfig::get_input_height() + 12);
  relayout();
  Refresh();
}

void vesk_mw::shrink_input_window() {
  int height = OConfig::get_input_height() - 12;
  if (height <= 23) height = 24;
  OConfig::set_input_height(height);
  relayout();
  Refresh();
}

// ---- main display ----------------------------------------------------------------------

void vesk_mw::repaint_main_output() { main_display->refresh_display(); }
bool vesk_mw::is_main_output_following() { return main_display->is_following(); }
void vesk_mw::follow_main_output() { main_display->follow_output(); }
void vesk_mw::lock_main_output() { main_display->freeze_output(); }

// Every scroll first takes the display out of follow mode.
void vesk_mw::scroll_main_output_up(int lines) {
  main_display->freeze_if_following();
  main_display->scroll_up(lines);
}

void vesk_mw::scroll_main_output_down(int lines) {
  main_display->freeze_if_following();
  main_display->scroll_down(lines);
}

void vesk_mw::page_main_output_up() {
  main_display->freeze_if_following();
  main_display->half_page_up();
}

void vesk_mw::page_main_output_down() {
  main_display->freeze_if_following();
  main_display->half_page_down();
}

bool vesk_mw::main_output_has_selection() { return main_display->model.textctrl.has_selection(); }
void vesk_mw::clear_main_output_selection() { main_display->model.textctrl.clear_selection(); }

// ---- server connection -----------------------------------------------------------------

void vesk_mw::start_packet_connection(int port) {
  begin_local_message();
  print_local("\n");
  print_local("Connecting to server...\n");
  repaint_main_output();
  if (connection->start_packet_connect(game_server_host(),
                                       port < 1 ? game_server_default_port : port) == 0) {
    disconnect("Unable to look up address for game server.");
    repaint_main_output();
  }
}

void vesk_mw::start_tls_connection(int port) {
  begin_local_message();
  print_local("\n");
  print_local("Connecting to server...\n");
  repaint_main_output();
  if (connection->start_tls_connect(game_server_host(),
                                     port < 1 ? game_server_default_port : port) == 0) {
    disconnect("Unable to look up address for game server.");
    repaint_main_output();
  }
}

void vesk_mw::socket_update_start_connection_status(connection_holder*, int code) {
  if (vesk_debug_level >= 2) {
    vesk_client_debug_printf("vesk_mw::socket_update_start_connection_status() got status %d.\n",
                             code);
  }
  switch (code) {
    case 1:
      debug2("connect status failed\n");
      print_local("Unable to connect to remote server.\n");
      print_local("Please check your network connection.\n");
      repaint_main_output();
      break;
    case 2: debug2("connect status success\n"); break;
    case 3:
      debug2("connect status auth failed\n");
      print_local("Sorry, remote server appears to be broken.\n");
      print_local("Please try again later.\n");
      repaint_main_output();
      break;
    case 4:
      debug2("connect status auth success\n");
      // Only the packet link identifies the client.
      if (connection && connection->packet_link) {
        vesk_fixed_string line;
        build_identification_line(line, get_uuid());
        connection->send_command(line.text());
      }
      repaint_main_output();
      if (input_window) input_window->line_edit.select_history_set(1);
      break;
    default: break;
  }
}

bool vesk_mw::is_connected() { return connection && connection->is_connected(); }

void vesk_mw::disconnect(const char* text) {
  if (is_connected()) {
    connection->close_connection(text);
  } else {
    connection_closed(text);
  }
}

void vesk_mw::connection_closed(const char* text) {
  if (input_window) input_window->line_edit.select_history_set(0);
  connection_state = 0;
  SetTitle("Quendris");
  show_automap();
  print_local("\x1b[0m\x1b[37m");
  print_local("\n");
  print_local("\n");
  print_local(text ? text : "");
  print_local("\n");
  print_local("\n");
  print_local("To log in again, type '");
  print_local("\x1b[1m\x1b[33mconnect\x1b[0m\x1b[37m");
  print_local("' or use the ");
  print_local("\x1b[1m\x1b[33mFile / Connect\x1b[0m\x1b[37m");
  print_local(" menu option.\n");
  print_local("\n");
  repaint_main_output();
  relayout();
  Refresh();
}

void vesk_mw::send_to_server(const char* text) {
  if (connection) connection->send_command(text ? text : "");
}

void vesk_mw::write_raw_data(const char* bytes, int count) {
  if (connection) connection->write_raw_data(bytes, count);
}

void vesk_mw::send_break() {
  send_to_server("\x03");
  follow_main_output();
}

void vesk_mw::send_suspend() {
  send_to_server("\x1a");
  follow_main_output();
}

void vesk_mw::send_ping() {
  if (connection_state != 2) return;
  send_to_server("qvping");
  ping_sent_us = vesk_gettimeofday_useconds();
}

// ---- parser sink -----------------------------------------------------------------------

void vesk_mw::ring_bell() { wxBell(); }
