/*
 * The session's behaviour as the parser's sink and the connection's listener. The constructor puts
 * its own tag handlers in the router, and process_tagged_data hands each tag to whichever receiver
 * registered that name. A connection starts through start_link, which calls one of the holder's
 * start methods through a member pointer. The link's status reports become messages for the
 * player, and a confirmed packet link also gets the client's identification line. Every end of a
 * connection runs connection_closed, which resets the phase, the ping, the output target, the
 * channel diversion and the panels. Server text goes to output_target, or to the channel list
 * while channel diversion is on.
 */
#include "client/session.h"

#include <cstring>
#include <ctime>
#include <string>

#include "client/command_processor.h"
#include "client/config_files.h"
#include "client/game_host.h"
#include "client/server_tags.h"
#include "display/channel_model.h"
#include "display/output_pane.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "net/server_main.h"
#include "sound/soundpack.h"

// Each handler captures this; the router is a member, so the handlers never outlive the session
// they point at.
client_session::client_session(session_host& h, message_host& m) : host(h), messages(m) {
  tags.add("login", [this](const char* data, int) { login(data); });
  tags.add("dirs", [this](const char* data, int) { dirs(data); });
  tags.add("event", [this](const char* data, int) { server_event(data); });
  tags.add("uuid", [](const char* data, int) { set_uuid(data); });
  tags.add("append", [this](const char* data, int) { append_output(data); });
  tags.add("unappend", [this](const char*, int) { unappend_output(); });
  tags.add("divert", [this](const char* data, int) { divert_output(data); });
  tags.add("undivert", [this](const char*, int) { undivert_output(); });
  // The flag is set even with no channel list; server_output then sends the text to output_target
  // because channels is null.
  tags.add("chdiv", [this](const char* data, int) {
    if (channels) channels->set_divert_channel(data);
    channel_diversion = 1;
  });
  tags.add("chudiv", [this](const char*, int) {
    if (channels) channels->clear_divert_channel();
    channel_diversion = 0;
  });
  // Ignored while sound is off.
  tags.add("sound", [](const char* data, int) {
    if (OConfig::get_system_audio()) vesk_soundpack::parse_audio_tag(data);
  });
}

// Setting the target too drops any popup diversion that was in place.
void client_session::set_main_output(vesk_output_pane* pane) {
  main_output = pane;
  output_target = pane;
}

// ---- the server connection -------------------------------------------------------------

void client_session::start_link(int (connection_holder::*start)(const char*, int), int port) {
  // A link still connecting (the start-up one) is neither replaced nor reset: the player
  // learns why nothing starts.
  if (connection->has_link()) {
    messages.begin_local_message();
    messages.print_local("A connection to the game server is already in progress.\n");
    messages.repaint_main_output();
    return;
  }
  // The hints are emptied without the client's defaults; those come back only when the connection
  // ends.
  host.reset_hint_buttons(false);
  // An escape sequence the last link left half-sent must not swallow this one's first text.
  if (main_output) main_output->reset_stream();
  messages.begin_local_message();
  messages.print_local("\n");
  messages.print_local("Connecting to server...\n");
  messages.repaint_main_output();
  // A port below 1 picks the default, so start_packet_connection(0) connects to
  // game_server_port(). Only a result of 0 is handled here; any other result leaves the rest to
  // the link's status reports.
  if (((*connection).*start)(game_server_host(), port < 1 ? game_server_port() : port) ==
      0) {
    // Nothing is connected at this point, so disconnect runs connection_closed, which prints this
    // text and resets the panels.
    disconnect("Unable to look up address for game server.");
    messages.repaint_main_output();
  }
}

void client_session::start_packet_connection(int port) {
  start_link(&connection_holder::start_packet_connect, port);
}

void client_session::start_tls_connection(int port) {
  start_link(&connection_holder::start_tls_connect, port);
}

void client_session::socket_update_start_connection_status(connection_holder*,
                                                           link_status status) {
  vesk_log_at_level(2, "vesk_mw::socket_update_start_connection_status() got status %d.\n",
                    static_cast<int>(status));
  switch (status) {
    case link_status::failed:
      vesk_log_at_level(2, "connect status failed\n");
      messages.print_local("Unable to connect to remote server.\n");
      messages.print_local("Please check your network connection.\n");
      messages.repaint_main_output();
      break;
    case link_status::authorizing: vesk_log_at_level(2, "connect status success\n"); break;
    case link_status::rejected:
      vesk_log_at_level(2, "connect status auth failed\n");
      messages.print_local("Sorry, remote server appears to be broken.\n");
      messages.print_local("Please try again later.\n");
      messages.repaint_main_output();
      break;
    case link_status::confirmed:
      vesk_log_at_level(2, "connect status auth success\n");
      // Only a link whose login asks for it (the packet link's) identifies the client.
      if (connection && connection->link_wants_identification()) {
        vesk_fixed_string line;
        build_identification_line(line, get_uuid());
        connection->send_command(line.text());
      }
      messages.repaint_main_output();
      // This set lasts only until the "login" tag, which switches the history to the playing set.
      host.select_history_set(history_set::connected);
      break;
    default: break;
  }
}

bool client_session::is_connected() const { return connection && connection->is_connected(); }

// When the link is open, closing it is left to the holder. When it is not, there is nothing to
// close, so the reset runs here.
void client_session::disconnect(const char* text) {
  if (is_connected()) {
    connection->close_connection(text);
  } else {
    connection_closed(text);
  }
}

void client_session::connection_closed(const char* text) {
  host.select_history_set(history_set::offline);
  host.end_hidden_input();
  phase = connection_phase::logged_out;
  // A ping of the old link is never answered.
  ping_sent_us = 0;
  // Text diverted to a popup when the link went would leave the next connection's text
  // there: it comes back to the main display.
  if (output_target != main_output) undivert_output();
  // Likewise a channel diversion the link left open would take the next connection's text.
  channel_diversion = 0;
  host.set_title("Quendris");
  host.show_automap();
  host.set_function_keys_active(false);
  host.reset_status_panels();
  // The ANSI reset and white foreground keep the message from taking on whatever colour the
  // server's text last set.
  messages.print_local("\x1b[0m\x1b[37m");
  messages.print_local("\n");
  messages.print_local("\n");
  messages.print_local(text ? text : "");
  messages.print_local("\n");
  messages.print_local("\n");
  messages.print_local("To log in again, type '");
  messages.print_local("\x1b[1m\x1b[33mconnect\x1b[0m\x1b[37m");
  messages.print_local("' or use the ");
  messages.print_local("\x1b[1m\x1b[33mFile / Connect\x1b[0m\x1b[37m");
  messages.print_local(" menu option.\n");
  messages.print_local("\n");
  messages.repaint_main_output();
  // The stored flag is cleared along with the pad, so the next connection's "dirs on" counts as a
  // change and reaches the pad.
  direction_buttons_enabled = 0;
  host.set_direction_buttons(false);
  host.reset_hint_buttons(true);
  host.reset_automap();
  host.destroy_popups();
  host.rebuild_layout();
}

void client_session::send_to_server(const char* text) {
  // A null text goes out as an empty line.
  if (connection) connection->send_command(text ? text : "");
}

void client_session::write_raw_data(const char* bytes, int count) {
  if (connection) connection->write_raw_data(bytes, count);
}

void client_session::send_ping() {
  if (!playing()) return;
  send_to_server("qvping");
  // The time is taken after the send; ping_answered reads a nonzero value as a ping still waiting
  // for its answer.
  ping_sent_us = vesk_gettimeofday_useconds();
}

void client_session::ping_answered() {
  if (ping_sent_us == 0) {
    vesk_log_at_level(2, "Warning in vesk_mw::process_tagged_data(), got a qvpong without a "
                         "ping.\n");
    return;
  }
  // A clock that jumped could give any difference: the sample stays within 0..99999 ms.
  int64_t ms = (vesk_gettimeofday_useconds() - ping_sent_us) / 1000;
  if (ms < 0) ms = 0;
  if (ms > 99999) ms = 99999;
  ping_sent_us = 0;
  host.add_ping_sample(int(ms));
}

// ---- server text and tags --------------------------------------------------------------

void client_session::begin_server_output() { host.begin_output_batch(); }
void client_session::end_server_output() { host.end_output_batch(); }
void client_session::hide_input() { host.hide_input(); }
void client_session::show_input() { host.show_input(); }
void client_session::ring_bell() { host.ring_bell(); }

void client_session::server_output(const char* bytes, int count) {
  if (!channel_diversion || !channels) {
    if (output_target) output_target->display_socket_data(bytes, count);
    return;
  }
  // Text no channel takes shows in the main display rather than vanish.
  const bool taken = channels->display_socket_data(bytes, count);
  // For example, with diversion on, text taken by a channel, the channel window enabled and
  // duplication off, the text shows only in the channels. With duplication on, it also reaches
  // main_output, not output_target.
  if (!taken || !OConfig::get_channel_window_enable() || OConfig::get_channel_window_dupe()) {
    if (main_output) main_output->display_socket_data(bytes, count);
  }
}

void client_session::no_handler(const char* tag) {
  vesk_log_at_level(2, "Warning in vesk_mw::process_tagged_data(), no handler for tag '%s'.\n",
                    tag);
}

void client_session::process_tagged_data(const char* tag, const char* data, int length) {
  if (!tag) return;
  // A name no receiver registered for is noted and otherwise ignored.
  if (!tags.route(tag, data, length)) no_handler(tag);
}

void client_session::login(const char* data) {
  // Empty data keeps the current title and config, but the session still enters the playing phase.
  if (data[0]) {
    char name[vesk_fixed_string::max_length + 1];
    int n = 0;
    // The name stops at the first newline or after max_length characters; the buffer's extra byte
    // holds the terminator.
    while (data[n] && data[n] != '\n' && n < vesk_fixed_string::max_length) {
      name[n] = data[n];
      ++n;
    }
    name[n] = '\0';
    host.set_title((std::string("Quendris - Player ") + name).c_str());
    OConfig::select_config(name);
  }
  // The seconds are cut down to an int for login_time.
  login_time = (int)time(nullptr);
  phase = connection_phase::playing;
  host.select_history_set(history_set::playing);
  host.show_automap();
  host.set_function_keys_active(true);
  host.show_status_bar(OConfig::get_status_bar() != 0);
  host.show_sky_bar(OConfig::get_sky_bar() != 0);
  host.show_status_display(OConfig::get_hpbar_enable() || OConfig::get_exp_display());
  host.set_status_display_bar(status_bar_kind::enemy, OConfig::get_enemy_hpbar_enable());
  host.set_status_display_bar(status_bar_kind::exp, OConfig::get_exp_display());
  host.set_status_display_bar(status_bar_kind::hp, OConfig::get_hpbar_enable());
  host.show_input();
  host.rebuild_layout();
  // The flag asks the next tick to send the client status report.
  client_status_due = 1;
}

void client_session::dirs(const char* data) {
  // An unknown first word is logged, but the exits code after it is still read.
  int enabled = direction_buttons_enabled;
  if (word_equal(data, "on")) {
    enabled = 1;
  } else if (word_equal(data, "off")) {
    enabled = 0;
  } else {
    vesk_log_at_level(2, "Warning in vesk_mw::process_tagged_data(), bad dirs string '%s'.\n",
                      data);
  }
  if (enabled != direction_buttons_enabled) {
    direction_buttons_enabled = enabled;
    host.set_direction_buttons(enabled != 0);
  }
  const char* word = next_arg(data);
  if (!word) return;
  int code = 0;
  if (!parse_exits_code(word, &code)) {
    // A damaged code would light the wrong exits: the last good one stays.
    vesk_log_at_level(2, "Warning in vesk_mw::process_tagged_data(), bad dirs exits code in "
                         "'%s'.\n", data);
    return;
  }
  // exits_code starts at -1, and any code that parses is 0 or more, so the first parsed code
  // always reaches the host.
  if (code != exits_code) {
    exits_code = code;
    host.set_exits(code);
  }
}

void client_session::server_event(const char* data) {
  // The fixed events must match the whole data, while colorflash is matched as a first word
  // because an argument follows it.
  if (strcmp(data, "newcreate") == 0) {
    phase = connection_phase::creating;
  } else if (strcmp(data, "logoff") == 0) {
    phase = connection_phase::logging_off;
  } else if (strcmp(data, "qvpong") == 0) {
    ping_answered();
  } else if (word_equal(data, "colorflash")) {
    // Only while colour flashes are switched on.
    if (OConfig::get_colorflash_enable() && output_target)
      output_target->start_colorflash(next_arg(data));
  } else {
    vesk_log_at_level(2, "Warning in vesk_mw::process_tagged_data(), got unhandled event '%s'.\n",
                      data);
  }
}

// ---- output diversion ------------------------------------------------------------------

void client_session::divert_output(const char* popup_name) {
  // With no lookup set, every name counts as unknown, and the text goes to the main display.
  vesk_output_pane* pane = find_popup_display ? find_popup_display(popup_name) : nullptr;
  if (!pane) {
    report_unknown_popup();
    return;
  }
  output_target = pane;
  // It shows only what arrives until the undivert, drawn then.
  pane->suspend_updates();
  pane->clear();
}

// Unlike a divert, the pane keeps what it already shows and keeps updating as text arrives.
void client_session::append_output(const char* popup_name) {
  vesk_output_pane* pane = find_popup_display ? find_popup_display(popup_name) : nullptr;
  if (!pane) {
    report_unknown_popup();
    return;
  }
  output_target = pane;
}

// When nothing is diverted, this works on the main display itself and leaves it as the target.
void client_session::undivert_output() {
  if (!output_target) return;
  output_target->repaint_display();
  // The scroll position read before resume_updates is set again after it, so the view stays where
  // it was.
  const int position = output_target->get_scroll_position();
  output_target->resume_updates();
  output_target->set_scroll_position(position);
  output_target = main_output;
}

void client_session::unappend_output() {
  if (!output_target) return;
  output_target->repaint_display();
  // An appended pane is left scrolled to its end, where the new text is.
  output_target->scroll_to_end();
  output_target = main_output;
}

// The apology is written straight to main_output rather than through message_host, and it is not
// shown when no main display has been set.
void client_session::report_unknown_popup() {
  output_target = main_output;
  if (!main_output) return;
  main_output->reset_color();
  main_output->write_text("\n");
  main_output->write_text("Sorry, no popup window by that name has been defined.\n");
  main_output->write_text("\n");
  main_output->refresh_display();
}
