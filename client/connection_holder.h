// The connection holder: the main window's one way to the game server. It holds at most one
// link (the packet link or the TLS text link, through server_link) and the telnet parser
// that all received game text passes through. It resolves the host, starts the link, sends
// command lines, routes received text to the parser and forgets the link when it closes,
// telling the main window through a connection_listener. A new link starts only when none
// exists.
// Layer: client_core (no toolkit; net and the parser). GUI thread only, inside the main
// window's tick (reads, closes) or a command (connects, sends).
#pragma once

#include "client/server_link.h"
#include "client/telnet_protocol_parser.h"
#include "foundation/fixed_string.h"

class connection_holder;

// What the holder tells its owner (the main window).
class connection_listener {
public:
  virtual ~connection_listener() = default;
  virtual void socket_update_start_connection_status(connection_holder* holder,
                                                     link_status status) = 0;
  // A link has closed (or never started): reset the window and show the text.
  virtual void disconnect(const char* text) = 0;
};

// Resolves the host through the library's cache and appends its dotted-quad address to
// out: 1, or 0 when the lookup failed.
int socket_helper_do_dns_lookup(const char* host, vesk_fixed_string& out);

class connection_holder : public link_owner {
public:
  // Both must outlive the holder.
  connection_holder(connection_listener* listener, telnet_parser_sink* sink);
  // Lets go of a live link: it is taken off the library's lists or left closing with no
  // owner.
  ~connection_holder() override;
  connection_holder(const connection_holder&) = delete;
  connection_holder& operator=(const connection_holder&) = delete;

  // The TLS text link: 1 started, 0 refused (a link exists) or not resolved, -1 no socket
  // could be started (then the failure is reported and the link already forgotten, so a
  // new connect can follow).
  int start_tls_connect(const char* host, int port);
  // The packet link, the client's default: the same results; a refusal because a link
  // exists is logged.
  int start_packet_connect(const char* host, int port);
  bool is_connected() const;
  // A link exists, connected or still on its way.
  bool has_link() const { return current != nullptr; }
  // The line and "\n" go out on the link; without one the line is logged as lost.
  void send_command(const char* text);
  void write_raw_data(const char* bytes, int count);
  void close_connection(const char* reason);
  // Whether the link in use expects the client's identification line once confirmed.
  bool link_wants_identification() const;
  // The link in use, or null.
  server_link* link() const { return current; }

  // link_owner. socket_disconnect: the owner is told (text, or "Connection to server
  // closed.\n") and the link forgotten.
  void receive_text(const char* bytes, int count) override;
  void receive_tagged_text(const char* bytes, int count) override;
  void connection_status(link_status status) override;
  void socket_disconnect(const char* text) override;

  telnet_protocol_parser parser;

private:
  // Resets the parser and starts the link, made for this holder, as the one in use.
  int start(server_link* link, const char* address, int port, const char* host);

  connection_listener* listener;
  server_link* current = nullptr;
};
