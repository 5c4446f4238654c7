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
  if (packet_link) {
    // The link's socket outlives the entry: it must not keep a pointer to it.
    packet_socket_linkage* link = packet_link;
    packet_link = nullptr;
    link->drop_connection("connection_holder");
    delete link;
  }
  if (tls_socket) {
    ssl_socket* socket = tls_socket;
    tls_socket = nullptr;
    socket->detach_holder();
    socket->close_delayed("connection_holder");
  }
}

int connection_holder::start_packet_connect(const char* host, int port) {
  if (packet_link || tls_socket) {
    vesk_log_at_level(1, "Error in start_packet_connect(), connection already in progress?\n");
    return 0;
  }
  vesk_fixed_string address;
  if (!socket_helper_do_dns_lookup(host, address)) return 0;
  packet_link = new packet_socket_linkage(this);
  packet_link->set_name("quendris");
  packet_link->port = 0;
  packet_link->flags = (packet_link->flags & ~vesk_remote_server_entry::flag_constructed) |
                       vesk_remote_server_entry::flag_outgoing;
  parser.reset();
  // A link that cannot start reports status 1 and closes, which ends in socket_disconnect
  // deleting the entry: the result is all that is left.
  return packet_link->start_packet_connect(address.text(), port, host);
}

int connection_holder::start_tls_connect(const char* host, int port) {
  if (packet_link || tls_socket) return 0;
  vesk_fixed_string address;
  if (!socket_helper_do_dns_lookup(host, address)) return 0;
  parser.reset();
  tls_socket = new ssl_socket(this);
  int result = tls_socket->start_connection(address.text(), port, host);
  if (result < 0) {
    // The socket never got going: hand it back to the library and forget it, so the
    // player can connect again.
    ssl_socket* socket = tls_socket;
    tls_socket = nullptr;
    socket->detach_holder();
    socket->transport_failed("start failed");
    connection_status(1);
    if (listener) listener->disconnect("Connection to server closed.\n");
  }
  return result;
}

bool connection_holder::is_connected() const {
  if (packet_link) return packet_link->is_connected();
  return tls_socket && tls_socket->state == vesk_server_socket_writeable::state_connected;
}

void connection_holder::send_command(const char* text) {
  if (packet_link) {
    packet_link->send_command_packet(text);
    return;
  }
  if (tls_socket) {
    tls_socket->write_string(text);
    tls_socket->write_string("\n");
    return;
  }
  vesk_log_at_level(1, "Error in send_command(), no connection available?\n");
}

void connection_holder::write_raw_data(const char* bytes, int count) {
  if (packet_link) {
    packet_link->send_raw_packet(bytes, count);
    return;
  }
  if (tls_socket) {
    tls_socket->write_data(bytes, count);
    return;
  }
  vesk_log_at_level(1, "Error in write_raw_data(), no connection available?\n");
}

void connection_holder::close_connection(const char* reason) {
  if (packet_link) {
    // The entry's notification ends in socket_disconnect, which deletes it.
    packet_link->close_connection(reason);
    packet_link = nullptr;
    return;
  }
  if (!tls_socket) return;
  tls_socket->close_delayed("close_connection");
  tls_socket = nullptr;
}

void connection_holder::socket_disconnect(const char* text) {
  if (listener) listener->disconnect(text ? text : "Connection to server closed.\n");
  vesk_client_clear_web_login_token();
  if (packet_link) {
    packet_socket_linkage* link = packet_link;
    packet_link = nullptr;
    delete link;
    return;
  }
  if (tls_socket) {
    ssl_socket* socket = tls_socket;
    tls_socket = nullptr;
    socket->close_delayed("socket_disconnect");
    return;
  }
  vesk_log_at_level(1, "Error in socket_disconnect(), no connection available?\n");
}

void connection_holder::receive_text(const char* bytes, int count) {
  if (packet_link) parser.process_tagged_rx_text(bytes, count);
  else parser.process_rx_text(bytes, count);
}

void connection_holder::connection_status(int code) {
  if (listener) listener->socket_update_start_connection_status(this, code);
}
