// The main window's side of the server link: connecting, status messages, closing, sending.
#include "client/main_window.h"

#include "client/command_processor.h"
#include "client/config_files.h"
#include "client/game_host.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "net/server_main.h"

// ---- server connection -----------------------------------------------------------------

void vesk_mw::start_packet_connection(int port) {
  // The notice is painted before the lookup and connect run, so the player sees it first.
  begin_local_message();
  print_local("\n");
  print_local("Connecting to server...\n");
  repaint_main_output();
  // A port below 1 means the default port. Only a 0 result (refused or not resolved) shows the
  // lookup message; a -1 failure has already been reported by the link through socket_disconnect.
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

// Codes 1 to 4 are, by their log lines, connect failed, connected, authentication failed and
// authentication passed; any other code is only logged.
void vesk_mw::socket_update_start_connection_status(connection_holder*, int code) {
  vesk_log_at_level(2, "vesk_mw::socket_update_start_connection_status() got status %d.\n", code);
  switch (code) {
    case 1:
      vesk_log_at_level(2, "connect status failed\n");
      print_local("Unable to connect to remote server.\n");
      print_local("Please check your network connection.\n");
      repaint_main_output();
      break;
    case 2: vesk_log_at_level(2, "connect status success\n"); break;
    case 3:
      vesk_log_at_level(2, "connect status auth failed\n");
      print_local("Sorry, remote server appears to be broken.\n");
      print_local("Please try again later.\n");
      repaint_main_output();
      break;
    case 4:
      vesk_log_at_level(2, "connect status auth success\n");
      // Only the packet link identifies the client.
      if (connection && connection->packet_link) {
        vesk_fixed_string line;
        // The identification line carries this installation's uuid as held by the configuration
        // files.
        build_identification_line(line, get_uuid());
        connection->send_command(line.text());
      }
      repaint_main_output();
      // History set 1 is selected once authentication passes, and set 0 again when the connection
      // closes.
      if (input_window) input_window->line_edit.select_history_set(1);
      break;
    default: break;
  }
}

bool vesk_mw::is_connected() { return connection && connection->is_connected(); }

void vesk_mw::disconnect(const char* text) {
  // A live connection closes through the link, whose close ends in socket_disconnect and the
  // listener's disconnect. Without one, the closed-connection text is shown directly.
  if (is_connected()) {
    connection->close_connection(text);
  } else {
    connection_closed(text);
  }
}

void vesk_mw::connection_closed(const char* text) {
  if (input_window) input_window->line_edit.select_history_set(0);
  // State 0 also stops send_ping, which sends only in state 2.
  connection_state = 0;
  SetTitle("Quendris");
  show_automap();
  // The colour is reset before the closing text so that it prints in plain white.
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
  // A single 0x03 byte (Control-C) goes out as a line, so send_command adds "\n" after it.
  send_to_server("\x03");
  follow_main_output();
}

void vesk_mw::send_suspend() {
  // A single 0x1a byte (Control-Z), sent as a line like the break.
  send_to_server("\x1a");
  follow_main_output();
}

void vesk_mw::send_ping() {
  if (connection_state != 2) return;
  send_to_server("qvping");
  // The send time is kept in microseconds.
  ping_sent_us = vesk_gettimeofday_useconds();
}
