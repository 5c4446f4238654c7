// The packet link: the client's entry in the networking library's list of remote servers,
// whose link runs the framed packet protocol with its three-way login. The connection
// holder makes at most one and reaches it as a server_link; releasing it deletes it.
// Layer: client_core (no toolkit; net). GUI thread only: the library calls the entry from
// its main-loop pass in the main window's tick.
//
// Client packet types: 0x1100 one command line and "\n" (client to server) or game text
// with ";"-escaped tags (server to client); 0x1101 the web-login token, three lines (name,
// public key, private key), kept in memory and never logged. Transactions are refused;
// other packet types are logged and dropped.
//
// The login's user name and password are settings: QUENDRIS_LINK_USER and
// QUENDRIS_LINK_PASSWORD in the environment replace the built-in ones. Nothing logs the
// password.
#pragma once

#include <cstdint>

#include "client/server_link.h"
#include "net/remote_server_entry.h"

constexpr uint16_t packet_type_text = 0x1100;
constexpr uint16_t packet_type_web_login_token = 0x1101;
constexpr int packet_command_text_limit = 5998;  // characters of a command line sent
constexpr int packet_text_piece = 65536;  // received text reaches the parser in pieces this big

// The environment's value when set and non-empty, else the built-in one.
const char* packet_link_user();
const char* packet_link_password();

class packet_socket_linkage : public vesk_remote_server_entry, public server_link {
public:
  // The outgoing entry "quendris" in stored-hash login mode, without reconnection; the
  // owner hears its text, status and close.
  explicit packet_socket_linkage(link_owner* owner);
  ~packet_socket_linkage() override;

  // server_link, through the operations below.
  int start(const char* address, int port_number, const char* host_name) override {
    return start_packet_connect(address, port_number, host_name);
  }
  bool is_connected() const override { return vesk_remote_server_entry::is_connected(); }
  void send_line(const char* text) override { send_command_packet(text); }
  void send_raw(const char* bytes, int count) override { send_raw_packet(bytes, count); }
  void close(const char* reason) override { close_connection(reason); }
  // Takes a live link off the library's lists (its socket is left closing, with no owner)
  // and deletes this entry.
  void release(const char* reason) override;
  bool wants_identification() const override { return true; }

  void process_received_packet(vesk_socket_packet_buffer* packet) override;
  int process_received_transaction(vesk_socket_packet_transaction* t) override;
  void connection_status_report(int code, const char* text) override;
  vesk_server_socket_remote_connection* create_connection() override;  // type "Ovrelin"
  // Tells the owner, which releases this entry: nothing runs here after that.
  void notify_connection_closed(const char* reason) override;

  // 0 when already connected; else the entry's start (1 or 0, or -1 after which this entry
  // may be gone). The server's certificate must carry host_name (null: the address).
  int start_packet_connect(const char* address, int port, const char* host_name = nullptr);
  // The text, cut to 5998 characters, and "\n" as one 0x1100 packet; null sends nothing.
  void send_command_packet(const char* text);
  void send_raw_packet(const char* bytes, int count);
  void receive_text_packet(vesk_socket_packet_buffer* packet);
  // A token with a missing line closes the link with a format-error reason.
  void handle_incoming_web_login_token(vesk_socket_packet_buffer* packet);

private:
  link_owner* owner;
};
