/*
 * Implements the outgoing packet link to the game server on top of the packet socket base. The
 * constructor prepares an outgoing entry. start_packet_connect fills in host, peer name and login
 * from environment settings or built-in values, then starts the connection. Commands and raw bytes
 * leave as text packets on the write queue. Received packets are dispatched by type: text goes to
 * the owner in pieces, and a web login token is stored. Status changes and closure are reported to
 * the link_owner, and several paths end with this entry deleted, so nothing may touch it after
 * them.
 */
#include "client/packet_link.h"

#include <string.h>

#include <cstdlib>

#include "foundation/fixed_string.h"
#include "foundation/log.h"
#include "foundation/logfile.h"
#include "foundation/web_login_token.h"
#include "net/packet_socket.h"

namespace {

const char* setting(const char* name, const char* builtin) {
  // An unset or empty environment variable falls back to the built-in value.
  const char* value = getenv(name);
  return value && *value ? value : builtin;
}

}  // namespace

const char* packet_link_user() { return setting("QUENDRIS_LINK_USER", "_ovrelin"); }
const char* packet_link_password() { return setting("QUENDRIS_LINK_PASSWORD", "trosqel"); }

packet_socket_linkage::packet_socket_linkage(link_owner* owner) : owner(owner) {
  vesk_log_at_level(2, "packet_socket_linkage() constructor\n");
  auth_mode = 1;
  set_name("quendris");
  port = 0;
  // Clears the constructed flag and sets the outgoing one, leaving the other flag bits as they
  // were.
  flags = (flags & ~flag_constructed) | flag_outgoing;
}

packet_socket_linkage::~packet_socket_linkage() {
  vesk_log_at_level(2, "packet_socket_linkage() destructor\n");
  // explicit_bzero zeroes the stored password even though the object is about to go away.
  explicit_bzero(password, sizeof password);
}

void packet_socket_linkage::release(const char* reason) {
  // The link's socket outlives the entry: it must not keep a pointer to it.
  drop_connection(reason);
  delete this;
}

int packet_socket_linkage::start_packet_connect(const char* address, int port_number,
                                                const char* host_name) {
  // A connect on a link that is already up is refused with 0, and no setting changes.
  if (is_connected()) {
    vesk_log_at_level(1, "Error in packet_socket_linkage::start_packet_connect(), already "
                      "connected?\n");
    return 0;
  }
  port = port_number;
  set_host(address);
  set_peer_name(host_name);
  set_username(packet_link_user());
  set_password(packet_link_password());
  return start_connection();  // may delete this entry: nothing follows
}

void packet_socket_linkage::send_command_packet(const char* text) {
  if (!text) return;
  vesk_fixed_string line;
  // A command longer than packet_command_text_limit is cut to its first limit bytes, and the
  // newline is added after the cut, so every command packet ends in exactly one added newline.
  if (strlen(text) > static_cast<size_t>(packet_command_text_limit)) {
    char cut[packet_command_text_limit + 1];
    memcpy(cut, text, packet_command_text_limit);
    cut[packet_command_text_limit] = '\0';
    line.append(cut);
  } else {
    line.append(text);
  }
  line.append('\n');
  vesk_socket_packet_buffer* packet = vesk_socket_packet_buffer::allocate();
  packet->init(packet_type_text);
  packet->write_data(line.text(), line.length());
  write_queue_packet(packet);
}

void packet_socket_linkage::send_raw_packet(const char* bytes, int count) {
  // A null buffer or a count below 1 sends nothing. Unlike commands, raw bytes get no newline and
  // no length cut.
  if (!bytes || count < 1) return;
  vesk_socket_packet_buffer* packet = vesk_socket_packet_buffer::allocate();
  packet->init(packet_type_text);
  packet->write_data(bytes, count);
  write_queue_packet(packet);
}

void packet_socket_linkage::process_received_packet(vesk_socket_packet_buffer* packet) {
  switch (packet->get_type()) {
    case packet_type_text: receive_text_packet(packet); return;
    case packet_type_web_login_token: handle_incoming_web_login_token(packet); return;
    default:
      vesk_log_at_level(2, "Error in packet_socket_linkage::process_received_packet(), got unknown "
                        "packet type %d, discarding.\n", packet->get_type());
      return;
  }
}

void packet_socket_linkage::receive_text_packet(vesk_socket_packet_buffer* packet) {
  // The text is parsed where the packet holds it; the packet outlives this call.
  while (packet->read_position < packet->length) {
    // Each call to the owner gets at most packet_text_piece bytes, and read_position advances by
    // the same count. With a piece size of 512, a 1200-byte packet is passed as 512, 512 and 176
    // bytes.
    int count = packet->length - packet->read_position;
    if (count > packet_text_piece) count = packet_text_piece;
    const char* text = packet->bytes() + packet->read_position;
    packet->read_position += count;
    owner->receive_tagged_text(text, count);
  }
}

void packet_socket_linkage::handle_incoming_web_login_token(vesk_socket_packet_buffer* packet) {
  char fields[3][512];
  static const char* const missing[3] = {
      "Error in packet_socket_linkage::handle_incoming_web_login_token(), no name field found.\n",
      "Error in packet_socket_linkage::handle_incoming_web_login_token(), no public_key field "
      "found.\n",
      "Error in packet_socket_linkage::handle_incoming_web_login_token(), no private_key field "
      "found.\n"};
  for (int i = 0; i < 3; ++i) {
    // A zero return means the field is missing. All three buffers, including the fields already
    // read, are wiped before the error is logged.
    if (packet->read_line(fields[i], sizeof fields[i]) == 0) {
      explicit_bzero(fields, sizeof fields);
      vesk_log_at_level(2, "%s", missing[i]);
      // Closing releases this entry through the owner: nothing follows.
      close_connection("handle_incoming_web_login_token() message format error");
      return;
    }
  }
  // The fields are read in order as name, public key and private key.
  vesk_client_set_web_login_token(fields[0], fields[1], fields[2]);
  // The stack copies are wiped once the token has been handed over.
  explicit_bzero(fields, sizeof fields);
}

int packet_socket_linkage::process_received_transaction(vesk_socket_packet_transaction* t) {
  // This link handles no transactions: each one is logged and 0 is returned.
  vesk_log_at_level(2,
                    "Error in packet_socket_linkage::process_received_transaction(), got unknown "
                    "transaction type %d, discarding.\n", t->get_type());
  return 0;
}

void packet_socket_linkage::connection_status_report(int code, const char* text) {
  vesk_log_at_level(2, "connection_status_report(), state %d, reason '%s'\n", code,
                    text ? text : "(null)");
  // The numeric code is cast straight to link_status for the owner.
  owner->connection_status(static_cast<link_status>(code));
}

vesk_server_socket_remote_connection* packet_socket_linkage::create_connection() {
  return new vesk_server_socket_remote_connection("Ovrelin");
}

void packet_socket_linkage::notify_connection_closed(const char* reason) {
  vesk_log_at_level(2, "notify_connection_closed(), reason '%s'\n", reason ? reason : "(null)");
  // The owner's socket_disconnect deletes this entry, so this call has to stay last.
  owner->socket_disconnect(nullptr);  // releases this entry
}
