// client_session: the client's game session without the toolkit. It holds the
// connection's phase and the connection holder, turns the link's status reports and
// closes into the player's messages, and is the telnet parser's sink: server text goes to
// the output target (the main display, a popup's display or the chat channels) and every
// tag to the receiver that registered for it with its router (its own login, event and
// dirs handling included; the panels register theirs where they are built). The main
// window builds it and implements session_host and message_host for it; tests drive it
// with a stub host.
// Layer: client_core (no toolkit). GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "client/command_history.h"
#include "client/config.h"
#include "client/connection_holder.h"
#include "client/message_host.h"
#include "display/tag_router.h"
#include "display/connection_phase.h"

class vesk_channel_list;
class vesk_output_pane;

// What the session asks of the window around it (its messages for the player go to a
// message_host).
class session_host {
public:
  virtual ~session_host() = default;

  virtual void set_title(const char* title) = 0;
  // The input line: its history set and the end of hidden input.
  virtual void select_history_set(history_set set) = 0;
  virtual void show_input() = 0;
  // The link that hid the input (a password prompt) closed: the typed text is dropped
  // unseen and the input shows again.
  virtual void end_hidden_input() = 0;
  // The server asks for a password (the typed line is hidden), and BEL in its text.
  virtual void hide_input() = 0;
  virtual void ring_bell() = 0;
  // The bracket around each received chunk: the output panes (the main display and the
  // chat channels' displays) forget which of them got text, and after the chunk those
  // that did repaint once.
  virtual void begin_output_batch() = 0;
  virtual void end_output_batch() = 0;
  // The function-key bar's look: lit at the "login" tag, dark when the connection closes.
  virtual void set_function_keys_active(bool active) = 0;
  // The hint buttons emptied when a connection starts; at its end emptied and given the
  // client's own "Connect" and "Quit".
  virtual void reset_hint_buttons(bool with_defaults) = 0;
  // The panels laid out again (the playing phase changes the layout) and repainted.
  virtual void rebuild_layout() = 0;
  // The panels that show themselves while playing.
  virtual void show_automap() = 0;
  virtual void show_status_bar(bool shown) = 0;
  virtual void show_sky_bar(bool shown) = 0;
  virtual void show_status_display(bool shown) = 0;
  virtual void set_status_display_bar(status_bar_kind bar, int on) = 0;
  // The "dirs" tag's news, each only when it changed: the direction pad's buttons on or
  // off, and the exits mask that lights them and the automap compass's arrows.
  virtual void set_direction_buttons(bool enabled) = 0;
  virtual void set_exits(int mask) = 0;
  // The connection ended: the automap forgets its map, area name and fight.
  virtual void reset_automap() = 0;
  // The popup windows go when a connection ends (their positions saved first); by then
  // no output goes to them any more.
  virtual void destroy_popups() {}
  // The answer to the last ping took this long (0..99999 ms): the status bar shows it.
  virtual void add_ping_sample(int milliseconds) = 0;
  // The connection ended: the status bar, the vitals display and the group display
  // forget what it showed and hide.
  virtual void reset_status_panels() = 0;
};

class client_session : public connection_listener, public telnet_parser_sink {
public:
  client_session(session_host& host, message_host& messages);
  client_session(const client_session&) = delete;
  client_session& operator=(const client_session&) = delete;

  // The main display: the output target at start and after every return from a popup.
  void set_main_output(vesk_output_pane* pane);

  bool playing() const { return phase == connection_phase::playing; }

  // ---- the server connection ----
  // "Connecting to server..." and the link started on the game host (game_server_port()
  // for a port below 1); a failed lookup closes at once with its message.
  void start_packet_connection(int port);
  void start_tls_connection(int port);
  // connection_listener: the link's status and its end.
  void socket_update_start_connection_status(connection_holder* holder,
                                             link_status status) override;
  // Closes the link with the reason when connected, else resets with the text.
  void disconnect(const char* text) override;
  // The reset after any end of a connection: phase, title, output target, history set,
  // the panels of the game, the message with the way back, the direction pad switched off
  // (a live pad offline would only echo words that go nowhere), the automap and the
  // popups.
  void connection_closed(const char* text);
  bool is_connected() const;
  // Straight to the link, without echo and without the control-command check.
  void send_to_server(const char* text);
  void write_raw_data(const char* bytes, int count);
  // "qvping" to the server while playing, and the time it left.
  void send_ping();
  // The event "qvpong": while a ping is outstanding its round trip goes to the status
  // bar and the ping is answered; a stray answer is logged and ignored.
  void ping_answered();

  // ---- server text and tags (telnet_parser_sink) ----
  // The batch bracket, the input line's echo changes and the bell go to the host.
  void begin_server_output() override;
  void end_server_output() override;
  void hide_input() override;
  void show_input() override;
  void ring_bell() override;
  // Server text to the output target, or to the chat channels while diverted there.
  void server_output(const char* bytes, int count) override;
  // One tag to its receiver; a tag no receiver takes is logged as having no handler.
  void process_tagged_data(const char* tag, const char* data, int length) override;
  // Output diversion to a popup's display (found by find_popup_display), and back to the
  // main display.
  void divert_output(const char* popup_name);
  void undivert_output();
  void append_output(const char* popup_name);
  void unappend_output();
  // The output target becomes the main display, which shows an apology.
  void report_unknown_popup();

  // Where each tag goes; receivers register here.
  tag_router tags;

  connection_phase phase = connection_phase::logged_out;
  // Made by the window at the end of its construction; owned, so it goes with the session.
  // Its destructor takes a live link off the library's lists (the socket is left closing,
  // with no owner) before the holder is freed.
  std::unique_ptr<connection_holder> connection;
  // Where server text goes now: the main display, or a popup's display.
  vesk_output_pane* output_target = nullptr;
  // The display of the popup of that name, or null; set by the window.
  std::function<vesk_output_pane*(const char* name)> find_popup_display;
  // The chat channels ("chdiv" and "chudiv"); set by the window. While channel_diversion
  // is on, server text goes to the channel list, and to the main display too when the
  // channel window is off or duplicates its text there (or no channel is set to take it).
  vesk_channel_list* channels = nullptr;
  int channel_diversion = 0;
  // The client status report is to be sent with the next tick while playing.
  int client_status_due = 0;
  // Seconds since the epoch of the last "login" tag.
  int login_time = 0;
  // What the "dirs" tags said, for the direction pad and the automap's compass: whether
  // the pad's buttons are on (off at start and after a connection's end, as the pad is),
  // and the exits code (five exit bits per letter; -1 until the first, so the first
  // always reaches the panels).
  int direction_buttons_enabled = 0;
  int exits_code = -1;
  // Wall-clock microseconds of the last "qvping"; 0 when no ping is outstanding.
  int64_t ping_sent_us = 0;

private:
  void login(const char* data);
  void dirs(const char* data);
  void server_event(const char* data);
  void no_handler(const char* tag);
  // "Connecting to server..." and the link started with one of the holder's starts.
  void start_link(int (connection_holder::*start)(const char*, int), int port);

  session_host& host;
  message_host& messages;
  vesk_output_pane* main_output = nullptr;
};
