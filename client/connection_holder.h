// The connection holder: the main window's one way to the game server. It holds the packet
// link (owned, deleted once its link has closed) or the TLS text socket (the library owns
// and deletes it; the holder only references it) and the telnet parser that all received game text passes through. It
// resolves the host, starts the link, sends command lines, routes received text to the
// parser and forgets the link when it closes, telling the main window through a
// connection_listener. A new link starts only when none exists.
// Layer: client_core (no toolkit; net and the parser). GUI thread only, inside the main
// window's tick (reads, closes) or a command (connects, sends).
#pragma once

#include "client/telnet_protocol_parser.h"
#include "foundation/fixed_string.h"

class connection_holder;
class packet_socket_linkage;
class ssl_socket;

// What the holder tells its owner (the main window).
class connection_listener {
public:
  virtual ~connection_listener() = default;
  // Link status: 1 failed, 2 authorizing, 3 rejected, 4 confirmed.
  virtual void socket_update_start_connection_status(connection_holder* holder, int code) = 0;
  // A link has closed (or never started): reset the window and show the text.
  virtual void disconnect(const char* text) = 0;
};

// Resolves the host through the library's cache and appends its dotted-quad address to
// out: 1, or 0 when the lookup failed.
int socket_helper_do_dns_lookup(const char* host, vesk_fixed_string& out);

class connection_holder {
public:
  // Both must outlive the holder.
  connection_holder(connection_listener* listener, telnet_parser_sink* sink);
  // Asks the TLS socket to close; the library deletes it.
  ~connection_holder();
  connection_holder(const connection_holder&) = delete;
  connection_holder& operator=(const connection_holder&) = delete;

  // 1 started, 0 refused (a link exists) or not resolved, -1 no socket could be started
  // (then the socket is already forgotten and the failure reported, so a new connect can
  // follow).
  int start_tls_connect(const char* host, int port);
  // The packet link, the client's default: the same results; a link that cannot start
  // has reported status 1 and is gone again.
  int start_packet_connect(const char* host, int port);
  bool is_connected() const;
  // A link exists, connected or still on its way.
  bool has_link() const { return packet_link || tls_socket; }
  // The line and "\n" go out on the link; without one the line is logged as lost.
  void send_command(const char* text);
  void write_raw_data(const char* bytes, int count);
  void close_connection(const char* reason);
  // A link has closed: the owner is told (text, or "Connection to server closed.\n") and
  // the link forgotten.
  void socket_disconnect(const char* text);
  void receive_text(const char* bytes, int count);
  void connection_status(int code);

  packet_socket_linkage* packet_link = nullptr;  // owned; deleted when its link closes
  ssl_socket* tls_socket = nullptr;
  telnet_protocol_parser parser;

private:
  connection_listener* listener;
};
