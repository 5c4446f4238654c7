/*
 * Keeps the single server link and routes everything through it. The start functions resolve the
 * host to dotted-quad text, make the link with this holder as its owner, and pass it to start,
 * which resets the parser first. Sends and closes go to the current link, and received text goes
 * into the telnet parser. The link is let go in socket_disconnect or the destructor; both clear
 * current before calling release.
 */
#include "client/connection_holder.h"

#include <netinet/in.h>

#include <cstdio>

#include "client/packet_link.h"
#include "client/ssl_socket.h"
#include "foundation/log.h"
#include "foundation/logfile.h"
#include "foundation/web_login_token.h"
#include "net/dns.h"

int socket_helper_do_dns_lookup(const char* host, vesk_fixed_string& out) {
  sockaddr_in address = {};
  // A null host counts as a failed lookup.
  if (!host || vesk_dns_lookup(host, &address) != VESK_DNS_ANSWERED) {
    vesk_log_at_level(2, "Error in socket_helper_do_dns_lookup(), dns lookup failed.\n");
    return 0;
  }
  const unsigned char* octets = reinterpret_cast<const unsigned char*>(&address.sin_addr.s_addr);
  char text[20];
  snprintf(text, sizeof text, "%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
  out.append(text);
  return 1;
}

connection_holder::connection_holder(connection_listener* listener, telnet_parser_sink* sink)
    : parser(sink), listener(listener) {}

connection_holder::~connection_holder() {
  if (!current) return;
  server_link* link = current;
  current = nullptr;
  link->release("connection_holder");
}

int connection_holder::start_packet_connect(const char* host, int port) {
  if (current) {
    vesk_log_at_level(1, "Error in start_packet_connect(), connection already in progress?\n");
    return 0;
  }
  vesk_fixed_string address;
  if (!socket_helper_do_dns_lookup(host, address)) return 0;
  // The link's own start result (1 or -1) passes through unchanged; 0 comes only from the checks
  // above.
  return start(new packet_socket_linkage(this), address.text(), port, host);
}

int connection_holder::start_tls_connect(const char* host, int port) {
  // Unlike the packet connect, this refusal is not logged.
  if (current) return 0;
  vesk_fixed_string address;
  if (!socket_helper_do_dns_lookup(host, address)) return 0;
  return start(new ssl_socket(this), address.text(), port, host);
}

int connection_holder::start(server_link* link, const char* address, int port,
                             const char* host) {
  // The parser is reset so that no parse state from an earlier connection carries into the new
  // one.
  parser.reset();
  // current is set before the link starts, because a failing start reports through
  // socket_disconnect, which forgets only the link held in current.
  current = link;
  // A link that cannot start reports its failure and closes, which ends in
  // socket_disconnect forgetting it: the result is all that is left.
  return link->start(address, port, host);
}

bool connection_holder::is_connected() const { return current && current->is_connected(); }

void connection_holder::send_command(const char* text) {
  if (!current) {
    vesk_log_at_level(1, "Error in send_command(), no connection available?\n");
    return;
  }
  current->send_line(text);
}

void connection_holder::write_raw_data(const char* bytes, int count) {
  if (!current) {
    vesk_log_at_level(1, "Error in write_raw_data(), no connection available?\n");
    return;
  }
  current->send_raw(bytes, count);
}

void connection_holder::close_connection(const char* reason) {
  // The link's close ends in socket_disconnect, which forgets it.
  if (current) current->close(reason);
}

bool connection_holder::link_wants_identification() const {
  return current && current->wants_identification();
}

void connection_holder::socket_disconnect(const char* text) {
  // The listener is told and the web login token cleared even when no link is held.
  if (listener) listener->disconnect(text ? text : "Connection to server closed.\n");
  vesk_client_clear_web_login_token();
  if (!current) {
    vesk_log_at_level(1, "Error in socket_disconnect(), no connection available?\n");
    return;
  }
  server_link* link = current;
  current = nullptr;
  link->release("socket_disconnect");
}

void connection_holder::receive_text(const char* bytes, int count) {
  parser.process_rx_text(bytes, count);
}

void connection_holder::receive_tagged_text(const char* bytes, int count) {
  parser.process_tagged_rx_text(bytes, count);
}

void connection_holder::connection_status(link_status status) {
  if (listener) listener->socket_update_start_connection_status(this, status);
}
